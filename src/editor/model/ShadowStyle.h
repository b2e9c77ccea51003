#pragma once

#include "editor/model/RGBAColor.h"

// A drop shadow: its colour, an opacity that multiplies the colour's alpha,
// an offset and a blur radius, all in image points.
struct ShadowStyle {
    RGBAColor color;
    double opacity = 1;
    double x = 0;
    double y = 0;
    double blur = 0;

    friend bool operator==(const ShadowStyle &, const ShadowStyle &) = default;

    Json toJson() const;
    static std::optional<ShadowStyle> fromJson(const Json &json);
};
