/*
 * Converts a style to and from a JSON object. Eight properties have fixed keys here and are
 * required on reading, while the optional ones go through EditsJson in both directions. The two
 * methods must change together: if toJson() stopped writing a required key, fromJson() would
 * reject its output.
 */
#include "editor/model/ToolStyle.h"

#include "editor/model/EditsJson.h"
#include "support/JsonAdapters.h"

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
    EditsJson::writeOptionalStyle(j, *this);
    return j;
}

std::optional<ToolStyle> ToolStyle::fromJson(const Json &json) {
    using namespace JsonAdapters;
    if (!json.is_object()) return std::nullopt;
    auto colorIt = json.find("color");
    // The iterator may only be dereferenced once the key is known to exist.
    if (colorIt == json.end()) return std::nullopt;
    const auto color = RGBAColor::fromJson(*colorIt);
    const auto strokeWidth = readDouble(json, "strokeWidth");
    const auto filled = readBool(json, "filled");
    const auto opacity = readDouble(json, "opacity");
    const auto cornerRadius = readDouble(json, "cornerRadius");
    const auto fontSize = readDouble(json, "fontSize");
    const auto bold = readBool(json, "bold");
    const auto blurStrength = readDouble(json, "blurStrength");
    // One unreadable property refuses the whole style; it does not fall back to the member's
    // default, such as 30 for fontSize.
    if (!color || !strokeWidth || !filled || !opacity || !cornerRadius || !fontSize || !bold || !blurStrength) {
        return std::nullopt;
    }

    ToolStyle style;
    style.color = *color;
    style.strokeWidth = *strokeWidth;
    style.filled = *filled;
    style.opacity = *opacity;
    style.cornerRadius = *cornerRadius;
    style.fontSize = *fontSize;
    style.bold = *bold;
    style.blurStrength = *blurStrength;
    // The optional properties can also refuse the style, even when the eight above were read.
    if (!EditsJson::readOptionalStyle(json, style)) return std::nullopt;
    return style;
}
