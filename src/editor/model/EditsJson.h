#pragma once

#include "support/JsonAdapters.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The geometry forms of the edits format and the reading of optional members.
// Readers are strict: a point or size is an array of exactly two finite
// numbers, a rectangle an array of exactly a point and a size.
namespace EditsJson {

Json pointJson(const QPointF &p);
Json sizeJson(const QSizeF &s);
Json rectJson(const QRectF &r);

std::optional<QPointF> readPoint(const Json &value);
std::optional<QSizeF> readSize(const Json &value);
std::optional<QRectF> readRect(const Json &value);

// An optional member: absent or null reads as "present, no value"; any other
// value must parse with `read`, else the whole member is bad (nullopt).
template <typename T, typename Reader>
std::optional<std::optional<T>> readOptional(const Json &object, const char *key, Reader read) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::optional<T>{};
    std::optional<T> value = read(*it);
    if (!value) return std::nullopt;
    return std::optional<T>{*value};
}

// A finite JSON number (integer or float).
std::optional<double> readNumber(const Json &value);
std::optional<QString> readText(const Json &value);

}  // namespace EditsJson
