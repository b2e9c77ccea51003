/*
 * Converts a colour between its stored doubles, hex text, QColor and JSON. Clamping happens only
 * on the way out to hex and QColor; toJson() writes the components as they are, even outside
 * 0...1.
 */
#include "editor/model/RGBAColor.h"

#include "support/Numeric.h"
#include "support/JsonAdapters.h"

#include <cmath>

namespace {

int byteOf(double component) {
    // 0.5 gives 127.5, which rounds to 128 and prints as 80; a NaN or infinite component falls
    // back to 0.
    return toIntClamped(std::round(clampFinite(component, 0.0, 1.0, 0.0) * 255.0));
}

}  // namespace

QString RGBAColor::hex() const {
    return QString::asprintf("#%02X%02X%02X", byteOf(r), byteOf(g), byteOf(b));
}

RGBAColor RGBAColor::from(const QColor &color) {
    if (!color.isValid()) return RGBAColor{1.0, 0.0, 0.0, 1.0};
    // Extended sRGB keeps components outside 0...1; every other spec is
    // converted to plain sRGB first.
    const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    return RGBAColor{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

QColor RGBAColor::toQColor() const {
    return QColor::fromRgbF(
        static_cast<float>(clampFinite(r, 0.0, 1.0, 0.0)), static_cast<float>(clampFinite(g, 0.0, 1.0, 0.0)),
        static_cast<float>(clampFinite(b, 0.0, 1.0, 0.0)), static_cast<float>(clampFinite(a, 0.0, 1.0, 0.0)));
}

Json RGBAColor::toJson() const {
    Json j = Json::object();
    j["r"] = r;
    j["g"] = g;
    j["b"] = b;
    j["a"] = a;
    return j;
}

std::optional<RGBAColor> RGBAColor::fromJson(const Json &json) {
    if (!json.is_object()) return std::nullopt;
    const auto r = JsonAdapters::readDouble(json, "r");
    const auto g = JsonAdapters::readDouble(json, "g");
    const auto b = JsonAdapters::readDouble(json, "b");
    const auto a = JsonAdapters::readDouble(json, "a");
    // All four keys must be readable: a missing alpha rejects the whole colour and does not
    // default to 1.
    if (!r || !g || !b || !a) return std::nullopt;
    return RGBAColor{*r, *g, *b, *a};
}
