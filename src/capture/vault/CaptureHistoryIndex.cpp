#include "capture/vault/CaptureHistoryIndex.h"

#include <QSet>

namespace CaptureHistoryIndex {

namespace {

// Collects the top-level elements of a damaged document up to the point
// where it breaks off. The parser hands each finished depth-1 value to the
// callback, which moves it out so the DOM never holds it twice.
std::vector<Json> salvageElements(const QByteArray &bytes, bool &isArray) {
    std::vector<Json> elements;
    isArray = false;
    auto callback = [&](int depth, Json::parse_event_t event, Json &parsed) -> bool {
        if (depth == 0 && event == Json::parse_event_t::array_start) isArray = true;
        if (depth == 1 && isArray &&
            (event == Json::parse_event_t::object_end || event == Json::parse_event_t::array_end ||
             event == Json::parse_event_t::value)) {
            elements.push_back(std::move(parsed));
            return false;
        }
        return true;
    };
    const Json rest = Json::parse(bytes.constBegin(), bytes.constEnd(), callback, false);
    Q_UNUSED(rest);
    return elements;
}

}  // namespace

CaptureHistoryIndexDecode decode(const QByteArray &bytes) {
    CaptureHistoryIndexDecode result;
    Json document = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    std::vector<Json> salvaged;
    const std::vector<Json> *elements = nullptr;
    if (document.is_array()) {
        result.isArray = true;
        elements = &document.get_ref<const Json::array_t &>();
    } else if (document.is_discarded()) {
        salvaged = salvageElements(bytes, result.isArray);
        result.truncated = result.isArray;
        elements = &salvaged;
    } else {
        return result;  // valid JSON but not an array
    }

    QSet<QUuid> ids;
    QSet<QString> paths;
    result.records.reserve(elements->size());
    for (const Json &element : *elements) {
        std::optional<CaptureHistoryRecord> record = CaptureHistoryRecord::fromJson(element);
        if (!record) {
            ++result.skipped;
            continue;
        }
        // The list is newest first, so the first occurrence is the one the
        // store last wrote; the store keeps one record per id and per path.
        if (ids.contains(record->id) || paths.contains(record->filePath)) {
            ++result.duplicates;
            continue;
        }
        ids.insert(record->id);
        paths.insert(record->filePath);
        result.records.push_back(std::move(*record));
    }
    return result;
}

std::optional<QByteArray> encode(const std::vector<CaptureHistoryRecord> &records) {
    Json array = Json::array();
    array.get_ref<Json::array_t &>().reserve(records.size());
    for (const CaptureHistoryRecord &record : records) array.push_back(record.toJson());
    std::optional<std::string> text = JsonAdapters::dumpChecked(array);
    if (!text) return std::nullopt;
    return QByteArray(text->data(), static_cast<qsizetype>(text->size()));
}

}  // namespace CaptureHistoryIndex
