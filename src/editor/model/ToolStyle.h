#pragma once

#include "editor/model/RGBAColor.h"
#include "editor/model/ShadowStyle.h"

#include <QString>

#include <optional>

// The thirteen style properties: what a tool remembers, what the editor's
// live style holds and what every annotation carries.
struct ToolStyle {
    static constexpr RGBAColor kDefaultColor{0.98, 0.23, 0.19, 1.0};

    RGBAColor color = kDefaultColor;
    double strokeWidth = 4.0;
    bool filled = false;
    double opacity = 1.0;
    double cornerRadius = 10.0;
    double fontSize = 30.0;
    bool bold = true;
    double blurStrength = 14.0;
    std::optional<RGBAColor> fill;
    std::optional<ShadowStyle> shadow;
    std::optional<QString> fontName;
    std::optional<RGBAColor> textBackground;
    std::optional<double> textPadding;

    friend bool operator==(const ToolStyle &, const ToolStyle &) = default;

    Json toJson() const;
    static std::optional<ToolStyle> fromJson(const Json &json);
};
