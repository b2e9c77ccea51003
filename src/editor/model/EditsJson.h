#pragma once

#include "editor/model/ShadowStyle.h"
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

// The optional members of a style (a tool's or an annotation's): written in
// this order and only when set, so saved edits stay byte-stable.
template <typename Styled>
void writeOptionalStyle(Json &j, const Styled &s) {
    if (s.fill) j["fill"] = s.fill->toJson();
    if (s.shadow) j["shadow"] = s.shadow->toJson();
    if (s.fontName) j["fontName"] = JsonAdapters::toJson(*s.fontName);
    if (s.textBackground) j["textBackground"] = s.textBackground->toJson();
    if (s.textPadding) j["textPadding"] = *s.textPadding;
}

// Reads those members into `s`. False, with `s` left as it was, when any of
// them is bad.
template <typename Styled>
bool readOptionalStyle(const Json &json, Styled &s) {
    const auto fill = readOptional<RGBAColor>(json, "fill", RGBAColor::fromJson);
    const auto shadow = readOptional<ShadowStyle>(json, "shadow", ShadowStyle::fromJson);
    const auto fontName = readOptional<QString>(json, "fontName", readText);
    const auto textBackground = readOptional<RGBAColor>(json, "textBackground", RGBAColor::fromJson);
    const auto textPadding = readOptional<double>(json, "textPadding", readNumber);
    if (!fill || !shadow || !fontName || !textBackground || !textPadding) return false;
    s.fill = *fill;
    s.shadow = *shadow;
    s.fontName = *fontName;
    s.textBackground = *textBackground;
    s.textPadding = *textPadding;
    return true;
}

}  // namespace EditsJson
