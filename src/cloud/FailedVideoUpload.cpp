/*
 * Turns the list of uploads into JSON text and back, and rounds a progress fraction to a whole
 * percentage. Encoding writes the eight required keys for each entry and the optional two only
 * when they carry something. Decoding first splits the array, then validates each element
 * separately, so an entry is built only once its required values have passed their checks. Both
 * directions hold the progress to the range 0 to 1.
 */
#include "cloud/FailedVideoUpload.h"

#include "support/BoundedJson.h"

#include <algorithm>
#include <climits>
#include <cmath>

int FailedVideoUpload::percent(double fraction) {
    // Rounding NaN or infinity to an integer has no defined result, so both count as 0.
    if (!std::isfinite(fraction)) return 0;
    // For example 0.125 becomes 12.5 and then 13, while 1.2 becomes 120 and is held to 100.
    return std::clamp(int(std::lround(fraction * 100)), 0, 100);
}

namespace {
// The list holds at most a few dozen entries.
constexpr size_t kMaxBytes = size_t(4) << 20;
}  // namespace

QString FailedVideoUpload::encodeList(const std::vector<FailedVideoUpload> &list) {
    Json array = Json::array();
    for (const FailedVideoUpload &entry : list) {
        Json object = Json::object();
        object["id"] = entry.id.toString(QUuid::WithoutBraces).toUpper().toStdString();
        object["filePath"] = entry.filePath.toStdString();
        object["fileName"] = entry.fileName.toStdString();
        object["resolution"] = entry.resolution.toStdString();
        object["fps"] = entry.fps;
        object["duration"] = entry.duration;
        object["errorMessage"] = entry.errorMessage.toStdString();
        object["failedAt"] = JsonAdapters::toReferenceSeconds(entry.failedAt);
        // JSON cannot express NaN or infinity, so such a progress is left out and reads back as
        // absent.
        if (entry.progress && std::isfinite(*entry.progress))
            object["progress"] = std::clamp(*entry.progress, 0.0, 1.0);
        // Left out when false, because decodeList() reads a missing flag as false.
        if (entry.inProgress) object["inProgress"] = true;
        array.push_back(std::move(object));
    }
    return QString::fromStdString(array.dump());
}

std::vector<FailedVideoUpload> FailedVideoUpload::decodeList(const QString &text) {
    std::vector<FailedVideoUpload> out;
    const std::string bytes = text.toStdString();
    // The limit counts UTF-8 bytes, not QString characters, and longer text gives an empty list
    // before any parsing.
    if (bytes.size() > kMaxBytes) return out;
    // Element by element, so a damaged or deeply nested entry costs that
    // entry only.
    std::vector<Json> elements;
    BoundedJson::forEachArrayElement(bytes, [&](std::string_view element, bool tooDeep) {
        if (!tooDeep) elements.push_back(BoundedJson::parse(element));
    });
    for (const Json &object : elements) {
        if (!object.is_object()) continue;
        const auto idText = JsonAdapters::readString(object, "id");
        const auto id = idText ? JsonAdapters::parseUuidStrict(*idText) : std::nullopt;
        const auto path = JsonAdapters::readString(object, "filePath");
        const auto name = JsonAdapters::readString(object, "fileName");
        const auto resolution = JsonAdapters::readString(object, "resolution");
        const auto message = JsonAdapters::readString(object, "errorMessage");
        const auto fps = object.find("fps");
        const auto duration = object.find("duration");
        const auto failedAt = object.find("failedAt");
        if (!id || !path || !name || !resolution || !message) continue;
        // The type must be an integer: 30.0 parses as a floating-point number, so it drops the
        // entry.
        if (fps == object.end() || !fps->is_number_integer()) continue;
        if (duration == object.end() || !duration->is_number_integer()) continue;
        if (failedAt == object.end() || !failedAt->is_number()) continue;
        const auto when = JsonAdapters::fromReferenceSeconds(failedAt->get<double>());
        if (!when) continue;
        const qint64 fpsValue = fps->get<qint64>();
        // Checked before the cast to int below: 2147483648 drops the entry instead of wrapping to
        // a negative rate.
        if (fpsValue < INT_MIN || fpsValue > INT_MAX) continue;
        FailedVideoUpload entry{*id,      *path, *name, *resolution, int(fpsValue), duration->get<qint64>(),
                                *message, *when};
        // The optional members: a wrong type counts as absent.
        const auto progress = object.find("progress");
        if (progress != object.end() && progress->is_number()) {
            const double value = progress->get<double>();
            // A finite value out of range is pulled in, 1.7 becoming 1.0, rather than dropped.
            if (std::isfinite(value)) entry.progress = std::clamp(value, 0.0, 1.0);
        }
        const auto inProgress = object.find("inProgress");
        entry.inProgress = inProgress != object.end() && inProgress->is_boolean() && inProgress->get<bool>();
        out.push_back(std::move(entry));
    }
    return out;
}
