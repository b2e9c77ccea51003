/*
 * Turns a shadow into a JSON object and back, with each of its five keys required on reading.
 */
#include "editor/model/ShadowStyle.h"
#include "support/JsonAdapters.h"

Json ShadowStyle::toJson() const {
    Json j = Json::object();
    j["color"] = color.toJson();
    j["opacity"] = opacity;
    j["x"] = x;
    j["y"] = y;
    j["blur"] = blur;
    return j;
}

std::optional<ShadowStyle> ShadowStyle::fromJson(const Json &json) {
    if (!json.is_object()) return std::nullopt;
    auto colorIt = json.find("color");
    if (colorIt == json.end()) return std::nullopt;
    const auto color = RGBAColor::fromJson(*colorIt);
    const auto opacity = JsonAdapters::readDouble(json, "opacity");
    const auto x = JsonAdapters::readDouble(json, "x");
    const auto y = JsonAdapters::readDouble(json, "y");
    const auto blur = JsonAdapters::readDouble(json, "blur");
    // No field falls back to its default: a single value that cannot be read rejects the shadow.
    if (!color || !opacity || !x || !y || !blur) return std::nullopt;
    // Filled by position, so the order must follow the declaration in ShadowStyle.
    return ShadowStyle{*color, *opacity, *x, *y, *blur};
}
