#pragma once

#include "support/JsonFwd.h"

#include <QDateTime>
#include <QTimeZone>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>

namespace JsonAdapters {

inline Json toJson(const QString &s) {
    return Json(s.toStdString());
}

// UTF-8 text to a QString, character for character. QString::fromUtf8 drops
// a leading byte-order mark; in a JSON string U+FEFF is a character like any
// other, so it is kept (a key "\uFEFFtitle" is not the key "title").
inline QString utf8Text(const char *data, qsizetype size) {
    if (size >= 3 && data[0] == '\xEF' && data[1] == '\xBB' && data[2] == '\xBF') {
        return QChar(0xFEFF) + QString::fromUtf8(data + 3, size - 3);
    }
    return QString::fromUtf8(data, size);
}

inline QString toQString(const std::string &s) {
    return utf8Text(s.data(), static_cast<qsizetype>(s.size()));
}

// Seconds between 1970-01-01 and 2001-01-01 UTC (the reference date that
// stored dates count from).
inline constexpr double kReferenceDateOffset = 978307200.0;

inline double toReferenceSeconds(const QDateTime &date) {
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
}

// nullopt when the value is not finite or far outside any real date.
inline std::optional<QDateTime> fromReferenceSeconds(double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1.0e11) return std::nullopt;
    const double ms = (seconds + kReferenceDateOffset) * 1000.0;
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(ms)), Qt::UTC);
}

// A UUID written as exactly 36 characters (8-4-4-4-12 hex digits, either
// case); anything else gives nullopt.
inline std::optional<QUuid> parseUuidStrict(const QString &text) {
    if (text.size() != 36) return std::nullopt;
    for (int i = 0; i < 36; ++i) {
        const QChar c = text[i];
        const bool dash = (i == 8 || i == 13 || i == 18 || i == 23);
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (dash ? u != '-' : !hex) return std::nullopt;
    }
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000")) return std::nullopt;
    return id;
}

// Upper-case 8-4-4-4-12 text, the form ids are stored in.
inline QString uuidString(const QUuid &id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Strict field readers: nullopt when the key is missing or holds another type.
inline std::optional<QString> readString(const Json &obj, const char *key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    return toQString(it->get_ref<const std::string &>());
}

inline std::optional<bool> readBool(const Json &obj, const char *key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// Any JSON number that is finite.
inline std::optional<double> readDouble(const Json &obj, const char *key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// An integral JSON number within int64 (a float such as 2.5 is refused).
inline std::optional<int64_t> readInt64(const Json &obj, const char *key) {
    auto it = obj.find(key);
    if (it == obj.end()) return std::nullopt;
    if (it->is_number_integer()) {
        if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return it->get<int64_t>();
    }
    return std::nullopt;
}

// True when any number inside `value` is NaN or infinite; such documents
// must not be written (JSON cannot hold them and they would read back wrong).
inline bool containsNonFinite(const Json &value) {
    if (value.is_number_float()) return !std::isfinite(value.get<double>());
    if (value.is_structured()) {
        for (const auto &child : value) {
            if (containsNonFinite(child)) return true;
        }
    }
    return false;
}

// Serialises compactly; nullopt when the document holds a non-finite number.
inline std::optional<std::string> dumpChecked(const Json &value, int indent = -1) {
    if (containsNonFinite(value)) return std::nullopt;
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace JsonAdapters
