#include "editor/model/ToolStyle.h"

#include "editor/model/EditsJson.h"

Json ToolStyle::toJson() const {
    Json j = Json::object();
    j["color"] = color.toJson();
    j["strokeWidth"] = strokeWidth;
    j["filled"] = filled;
    j["opacity"] = opacity;
    j["cornerRadius"] = cornerRadius;
    j["fontSize"] = fontSize;
    j["bold"] = bold;
    j["blurStrength"] = blurStrength;
    if (fill) j["fill"] = fill->toJson();
    if (shadow) j["shadow"] = shadow->toJson();
    if (fontName) j["fontName"] = JsonAdapters::toJson(*fontName);
    if (textBackground) j["textBackground"] = textBackground->toJson();
    if (textPadding) j["textPadding"] = *textPadding;
    return j;
}

std::optional<ToolStyle> ToolStyle::fromJson(const Json &json) {
    using namespace JsonAdapters;
    if (!json.is_object()) return std::nullopt;
    auto colorIt = json.find("color");
    if (colorIt == json.end()) return std::nullopt;
    const auto color = RGBAColor::fromJson(*colorIt);
    const auto strokeWidth = readDouble(json, "strokeWidth");
    const auto filled = readBool(json, "filled");
    const auto opacity = readDouble(json, "opacity");
    const auto cornerRadius = readDouble(json, "cornerRadius");
    const auto fontSize = readDouble(json, "fontSize");
    const auto bold = readBool(json, "bold");
    const auto blurStrength = readDouble(json, "blurStrength");
    if (!color || !strokeWidth || !filled || !opacity || !cornerRadius || !fontSize || !bold || !blurStrength) {
        return std::nullopt;
    }
    const auto fill = EditsJson::readOptional<RGBAColor>(json, "fill", RGBAColor::fromJson);
    const auto shadow = EditsJson::readOptional<ShadowStyle>(json, "shadow", ShadowStyle::fromJson);
    const auto fontName = EditsJson::readOptional<QString>(json, "fontName", EditsJson::readText);
    const auto textBackground = EditsJson::readOptional<RGBAColor>(json, "textBackground", RGBAColor::fromJson);
    const auto textPadding = EditsJson::readOptional<double>(json, "textPadding", EditsJson::readNumber);
    if (!fill || !shadow || !fontName || !textBackground || !textPadding) return std::nullopt;

    ToolStyle style;
    style.color = *color;
    style.strokeWidth = *strokeWidth;
    style.filled = *filled;
    style.opacity = *opacity;
    style.cornerRadius = *cornerRadius;
    style.fontSize = *fontSize;
    style.bold = *bold;
    style.blurStrength = *blurStrength;
    style.fill = *fill;
    style.shadow = *shadow;
    style.fontName = *fontName;
    style.textBackground = *textBackground;
    style.textPadding = *textPadding;
    return style;
}
