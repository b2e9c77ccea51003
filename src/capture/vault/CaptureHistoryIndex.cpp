#include "capture/vault/CaptureHistoryIndex.h"

#include "capture/vault/CaptureHistoryIndexReader.h"
#include "capture/vault/VaultFileScope.h"
#include "support/BoundedJson.h"
#include "support/JsonAdapters.h"

#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace CaptureHistoryIndex {

namespace {

// The general path, for files the fast reader does not take: each top-level
// element is found by bracket matching and parsed on its own (depth bounded),
// so a damaged element (a syntax error, NaN, bad UTF-8, nesting too deep)
// costs that element only and reading resumes at the next one. No document
// of the whole file is ever built, so a hostile file costs at most one
// element's worth of memory beyond its bytes.
std::vector<std::optional<CaptureHistoryRecord>> readGeneral(const QByteArray &bytes,
                                                             CaptureHistoryIndexDecode &result) {
    std::vector<std::optional<CaptureHistoryRecord>> out;
    const BoundedJson::ArrayScan scan = BoundedJson::forEachArrayElement(
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
        [&out](std::string_view element, bool tooDeep) {
            if (tooDeep) {
                out.push_back(std::nullopt);
                return;
            }
            const Json json = BoundedJson::parse(element);
            out.push_back(json.is_discarded() ? std::nullopt : CaptureHistoryRecord::fromJson(json));
        });
    result.isArray = scan.isArray;
    result.truncated = scan.isArray && !scan.closed;
    return out;
}

CaptureHistoryIndexDecode collect(std::vector<std::optional<CaptureHistoryRecord>> elements,
                                  CaptureHistoryIndexDecode result) {
    QSet<QUuid> ids;
    QSet<QString> paths;
    ids.reserve(static_cast<qsizetype>(elements.size()));
    paths.reserve(static_cast<qsizetype>(elements.size()));
    result.records.reserve(elements.size());
    for (std::optional<CaptureHistoryRecord> &record : elements) {
        if (!record) {
            ++result.skipped;
            continue;
        }
        // One record per file: "Media//a.png" and "Media/./a.png" are
        // "Media/a.png", and deleting one must not trash the other's file.
        record->filePath = VaultFileScope::normalized(record->filePath);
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

}  // namespace

CaptureHistoryIndexDecode decode(const QByteArray &bytes) {
    CaptureHistoryIndexDecode result;
    if (auto elements = CaptureHistoryIndexReader::read(bytes)) {
        result.isArray = true;
        return collect(std::move(*elements), std::move(result));
    }
    auto elements = readGeneral(bytes, result);
    return collect(std::move(elements), std::move(result));
}

CaptureHistoryIndexDecode decodeWithGeneralParser(const QByteArray &bytes) {
    CaptureHistoryIndexDecode result;
    auto elements = readGeneral(bytes, result);
    return collect(std::move(elements), std::move(result));
}

namespace {

// JSON string escaping as the JSON library writes it: quote, backslash and
// the control characters escaped (short forms where they exist, else
// \u00xx), everything else (UTF-8 included) as it is.
void appendString(QByteArray &out, const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    const char *p = utf8.constData();
    const char *end = p + utf8.size();
    out.append('"');
    const char *run = p;
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c != '"' && c != '\\' && c >= 0x20) {
            ++p;
            continue;
        }
        out.append(run, p - run);
        switch (c) {
            case '"':
                out.append("\\\"", 2);
                break;
            case '\\':
                out.append("\\\\", 2);
                break;
            case '\b':
                out.append("\\b", 2);
                break;
            case '\f':
                out.append("\\f", 2);
                break;
            case '\n':
                out.append("\\n", 2);
                break;
            case '\r':
                out.append("\\r", 2);
                break;
            case '\t':
                out.append("\\t", 2);
                break;
            default: {
                static const char hex[] = "0123456789abcdef";
                const char escape[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                out.append(escape, 6);
            }
        }
        run = ++p;
    }
    out.append(run, p - run);
    out.append('"');
}

void appendKey(QByteArray &out, const char *key) {
    out.append('"');
    out.append(key);
    out.append("\":", 2);
}

void appendInt(QByteArray &out, int64_t value) {
    char buffer[24];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, ptr - buffer);
}

// Shortest text that reads back as the same double; integral values keep a
// ".0" so the number stays a fraction-capable value, as the library writes it.
bool appendDouble(QByteArray &out, double value) {
    if (!std::isfinite(value)) return false;
    char buffer[40];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return false;
    out.append(buffer, ptr - buffer);
    if (std::find_if(buffer, ptr, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == ptr) out.append(".0");
    return true;
}

}  // namespace

std::optional<QByteArray> encode(const std::vector<CaptureHistoryRecord> &records) {
    qsizetype estimate = 2;
    for (const CaptureHistoryRecord &r : records) {
        estimate += 400 + r.title.size() + r.filePath.size() + (r.ocrText ? r.ocrText->size() * 11 / 10 : 0) +
                    (r.caption ? r.caption->size() : 0);
    }
    QByteArray out;
    out.reserve(estimate);
    out.append('[');
    bool first = true;
    for (const CaptureHistoryRecord &r : records) {
        if (!first) out.append(',');
        first = false;
        // Keys in field order; absent optionals are left out.
        out.append("{\"id\":", 6);
        appendString(out, r.idText());
        out.append(',');
        appendKey(out, "kind");
        appendString(out, captureHistoryKindText(r.kind));
        out.append(',');
        appendKey(out, "title");
        appendString(out, r.title);
        if (r.caption) {
            out.append(',');
            appendKey(out, "caption");
            appendString(out, *r.caption);
        }
        out.append(',');
        appendKey(out, "filePath");
        appendString(out, r.filePath);
        out.append(',');
        appendKey(out, "createdAt");
        if (!appendDouble(out, JsonAdapters::toReferenceSeconds(r.createdAt))) return std::nullopt;
        out.append(',');
        appendKey(out, "width");
        appendInt(out, r.width);
        out.append(',');
        appendKey(out, "height");
        appendInt(out, r.height);
        if (r.duration) {
            out.append(',');
            appendKey(out, "duration");
            appendInt(out, *r.duration);
        }
        if (r.resolution) {
            out.append(',');
            appendKey(out, "resolution");
            appendString(out, *r.resolution);
        }
        if (r.fps) {
            out.append(',');
            appendKey(out, "fps");
            appendInt(out, *r.fps);
        }
        for (const auto &[key, value] :
             {std::pair{"remoteURL", &r.remoteURL}, std::pair{"originalPath", &r.originalPath},
              std::pair{"ocrText", &r.ocrText}}) {
            if (!*value) continue;
            out.append(',');
            appendKey(out, key);
            appendString(out, **value);
        }
        out.append(',');
        appendKey(out, "titleIsAuto");
        out.append(r.titleIsAuto ? "true" : "false");
        out.append(',');
        appendKey(out, "captionIsAuto");
        out.append(r.captionIsAuto ? "true" : "false");
        out.append('}');
    }
    out.append(']');
    return out;
}

std::optional<QByteArray> encodeWithGeneralWriter(const std::vector<CaptureHistoryRecord> &records) {
    Json array = Json::array();
    array.get_ref<Json::array_t &>().reserve(records.size());
    for (const CaptureHistoryRecord &record : records) array.push_back(record.toJson());
    std::optional<std::string> text = JsonAdapters::dumpChecked(array);
    if (!text) return std::nullopt;
    return QByteArray(text->data(), static_cast<qsizetype>(text->size()));
}

}  // namespace CaptureHistoryIndex
