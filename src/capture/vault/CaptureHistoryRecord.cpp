/*
 * Compares and describes vault records and converts them to and from their JSON index form.
 * Reading is all or nothing: fromJson gathers the required keys, then the optional ones, and one
 * unreadable value refuses the whole record, while an overlong title or caption is merely cut.
 * toJson writes the same keys that fromJson reads, so a new field belongs in both and in
 * operator==. The display helpers work from the fields alone and open no file.
 */
#include "capture/vault/CaptureHistoryRecord.h"

#include "support/JsonAdapters.h"
#include "support/DurationText.h"

#include <QFileInfo>

using namespace JsonAdapters;

namespace {

// Optional fields: missing and null both read as absent; any other type
// than the expected one makes the record unreadable (outer nullopt).
template <typename T, typename Reader>
std::optional<std::optional<T>> readOptional(const Json &object, const char *key, Reader read) {
    auto it = object.find(key);
    // The outer optional is filled and the inner one empty, which tells the caller "absent, but no
    // error".
    if (it == object.end() || it->is_null()) return std::optional<T>{};
    // The key is present and not null here, so an empty result means the reader refused the value;
    // that becomes the outer nullopt.
    std::optional<T> value = read(object, key);
    if (!value) return std::nullopt;
    return std::optional<T>{std::move(*value)};
}

}  // namespace

// Covers all sixteen fields, so two copies of one capture differ as soon as either is edited. To
// ask whether two records are the same capture, compare `id` alone.
bool CaptureHistoryRecord::operator==(const CaptureHistoryRecord &o) const {
    return id == o.id && kind == o.kind && title == o.title && caption == o.caption && filePath == o.filePath &&
           createdAt == o.createdAt && width == o.width && height == o.height && duration == o.duration &&
           resolution == o.resolution && fps == o.fps && remoteURL == o.remoteURL && originalPath == o.originalPath &&
           ocrText == o.ocrText && titleIsAuto == o.titleIsAuto && captionIsAuto == o.captionIsAuto;
}

bool CaptureHistoryRecord::hasGenericTitle() const {
    switch (kind) {
        case CaptureHistoryKind::screenshot:
            return title == QLatin1String("Screenshot");
        case CaptureHistoryKind::scrollSnip:
            return title == QLatin1String("Scroll Snip");
        case CaptureHistoryKind::video:
            // Measured against the current file name, so the answer depends on `filePath` as well
            // as on the title.
            return title == QFileInfo(filePath).fileName();
    }
    // Reached only if `kind` holds none of the values above. Without a default case the compiler
    // can warn when a new kind is left out.
    return false;
}

QString CaptureHistoryRecord::detailText() const {
    return detailText(kind, width, height, duration, resolution, fps);
}

QString CaptureHistoryRecord::detailText(CaptureHistoryKind kind, int64_t width, int64_t height,
                                         const std::optional<int64_t> &duration,
                                         const std::optional<QString> &resolution, const std::optional<int64_t> &fps) {
    if (kind != CaptureHistoryKind::video) return QString::number(width) + "x" + QString::number(height);
    const QString length = duration ? DurationText::length(double(*duration)) : QStringLiteral("Video");
    // Resolution and frame rate appear only together: a recording with "1080p" but no fps shows
    // just its length.
    if (resolution && fps) {
        const QString sep = QStringLiteral(" \u00B7 ");
        return *resolution + sep + QString::number(*fps) + " fps" + sep + length;
    }
    return length;
}

QString CaptureHistoryRecord::idText() const {
    return JsonAdapters::uuidString(id);
}

Json CaptureHistoryRecord::toJson() const {
    Json o = Json::object();
    o["id"] = JsonAdapters::toJson(idText());
    o["kind"] = JsonAdapters::toJson(captureHistoryKindText(kind));
    o["title"] = JsonAdapters::toJson(title);
    if (caption) o["caption"] = JsonAdapters::toJson(*caption);
    o["filePath"] = JsonAdapters::toJson(filePath);
    // Stored as a number of seconds; fromJson reverses it with fromReferenceSeconds, so the two
    // conversions must stay a pair.
    o["createdAt"] = toReferenceSeconds(createdAt);
    o["width"] = width;
    o["height"] = height;
    if (duration) o["duration"] = *duration;
    if (resolution) o["resolution"] = JsonAdapters::toJson(*resolution);
    if (fps) o["fps"] = *fps;
    if (remoteURL) o["remoteURL"] = JsonAdapters::toJson(*remoteURL);
    if (originalPath) o["originalPath"] = JsonAdapters::toJson(*originalPath);
    if (ocrText) o["ocrText"] = JsonAdapters::toJson(*ocrText);
    o["titleIsAuto"] = titleIsAuto;
    o["captionIsAuto"] = captionIsAuto;
    return o;
}

std::optional<CaptureHistoryRecord> CaptureHistoryRecord::fromJson(const Json &object) {
    if (!object.is_object()) return std::nullopt;
    CaptureHistoryRecord r;

    const auto idText = readString(object, "id");
    const auto id = idText ? parseUuidStrict(*idText) : std::nullopt;
    const auto kindText = readString(object, "kind");
    const auto kind = kindText ? captureHistoryKindFromText(*kindText) : std::nullopt;
    auto title = readString(object, "title");
    auto filePath = readString(object, "filePath");
    const auto seconds = readDouble(object, "createdAt");
    const auto createdAt = seconds ? fromReferenceSeconds(*seconds) : std::nullopt;
    const auto width = readInt64(object, "width");
    const auto height = readInt64(object, "height");
    // Everything required is tested before the first dereference below. A failed id or kind text
    // has already carried through as an empty `id` or `kind`.
    if (!id || !kind || !title || !filePath || !createdAt || !width || !height) return std::nullopt;
    r.id = *id;
    r.kind = *kind;
    r.title = bounded(std::move(*title), kMaxTitleLength);
    r.filePath = std::move(*filePath);
    r.createdAt = *createdAt;
    r.width = *width;
    r.height = *height;

    auto caption = readOptional<QString>(object, "caption", readString);
    auto duration = readOptional<int64_t>(object, "duration", readInt64);
    auto resolution = readOptional<QString>(object, "resolution", readString);
    auto fps = readOptional<int64_t>(object, "fps", readInt64);
    auto remoteURL = readOptional<QString>(object, "remoteURL", readString);
    auto originalPath = readOptional<QString>(object, "originalPath", readString);
    auto ocrText = readOptional<QString>(object, "ocrText", readString);
    // This tests the outer optionals only: an absent field passes with an empty inner value, a
    // wrongly typed one refuses the record.
    if (!caption || !duration || !resolution || !fps || !remoteURL || !originalPath || !ocrText) return std::nullopt;
    // The first star reaches the inner optional, the second its text, so an absent caption is
    // skipped and stays absent.
    if (*caption) **caption = bounded(std::move(**caption), kMaxCaptionLength);
    r.caption = std::move(*caption);
    r.duration = *duration;
    r.resolution = std::move(*resolution);
    r.fps = *fps;
    r.remoteURL = std::move(*remoteURL);
    r.originalPath = std::move(*originalPath);
    r.ocrText = std::move(*ocrText);

    // Indexes written before the flags existed lack them: false. A flag of
    // another type is as bad as any other wrongly typed field.
    for (auto [key, flag] : {std::pair{"titleIsAuto", &r.titleIsAuto}, std::pair{"captionIsAuto", &r.captionIsAuto}}) {
        auto it = object.find(key);
        // The member's initial false stands.
        if (it == object.end() || it->is_null()) continue;
        if (!it->is_boolean()) return std::nullopt;
        *flag = it->get<bool>();
    }
    return r;
}

QString CaptureHistoryRecord::bounded(QString text, qsizetype maxLength) {
    if (text.size() <= maxLength) return text;
    // One unit is set aside for the ellipsis, so `maxLength` must be at least 1. With 5, "abcdefg"
    // keeps 4 units and becomes "abcd…".
    qsizetype keep = maxLength - 1;
    // If the last kept unit opens a surrogate pair, its other half would be cut off, so it goes
    // too and the result is one unit shorter than `maxLength`.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate()) --keep;
    text.truncate(keep);
    text += QChar(0x2026);
    return text;
}
