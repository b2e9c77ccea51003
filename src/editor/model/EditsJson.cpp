/*
 * Converts points, sizes, rectangles, numbers and text between Qt values and JSON. The readers
 * build on each other: a rectangle is read as a point and a size, those as a pair, and a pair as
 * two finite numbers, so one bad number makes the whole value nullopt.
 */
#include "editor/model/EditsJson.h"

#include <cmath>

namespace EditsJson {

Json pointJson(const QPointF &p) {
    return Json::array({p.x(), p.y()});
}

Json sizeJson(const QSizeF &s) {
    return Json::array({s.width(), s.height()});
}

// A rectangle at (10, 20) sized 30 by 40 becomes [[10,20],[30,40]].
Json rectJson(const QRectF &r) {
    return Json::array({pointJson(r.topLeft()), sizeJson(r.size())});
}

std::optional<double> readNumber(const Json &value) {
    if (!value.is_number()) return std::nullopt;
    const double v = value.get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<QString> readText(const Json &value) {
    if (!value.is_string()) return std::nullopt;
    // The type test above has to come first: get_ref() throws when the value is not a string.
    return JsonAdapters::toQString(value.get_ref<const std::string &>());
}

namespace {

std::optional<std::pair<double, double>> readPair(const Json &value) {
    // The size is tested before indexing, since indexing a const array past its end is undefined.
    // A third element is refused too, not ignored.
    if (!value.is_array() || value.size() != 2) return std::nullopt;
    const auto a = readNumber(value[0]);
    const auto b = readNumber(value[1]);
    if (!a || !b) return std::nullopt;
    return std::make_pair(*a, *b);
}

}  // namespace

std::optional<QPointF> readPoint(const Json &value) {
    const auto pair = readPair(value);
    if (!pair) return std::nullopt;
    return QPointF(pair->first, pair->second);
}

std::optional<QSizeF> readSize(const Json &value) {
    const auto pair = readPair(value);
    if (!pair) return std::nullopt;
    return QSizeF(pair->first, pair->second);
}

std::optional<QRectF> readRect(const Json &value) {
    if (!value.is_array() || value.size() != 2) return std::nullopt;
    const auto origin = readPoint(value[0]);
    const auto size = readSize(value[1]);
    if (!origin || !size) return std::nullopt;
    return QRectF(*origin, *size);
}

}  // namespace EditsJson
