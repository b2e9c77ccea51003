#pragma once

#include "support/Numeric.h"

// Style values can come from files written elsewhere; they are clamped where
// they are used so an absurd value cannot make the editor measure, render or
// allocate without bound. The stored value itself is kept as it was.
namespace StyleLimits {

inline constexpr double kMaxFontSize = 1000.0;
inline constexpr double kMaxStrokeWidth = 500.0;
inline constexpr double kMaxTextPadding = 500.0;
inline constexpr double kMaxCornerRadius = 10000.0;

inline double fontSize(double v) {
    return clampFinite(v, 1.0, kMaxFontSize, 30.0);
}
inline double strokeWidth(double v) {
    return clampFinite(v, 0.0, kMaxStrokeWidth, 4.0);
}
inline double textPadding(double v) {
    return clampFinite(v, 0.0, kMaxTextPadding, 0.0);
}
inline double cornerRadius(double v) {
    return clampFinite(v, 0.0, kMaxCornerRadius, 10.0);
}
inline double opacity(double v) {
    return clampFinite(v, 0.0, 1.0, 1.0);
}
inline double unitComponent(double v) {
    return clampFinite(v, 0.0, 1.0, 0.0);
}

}  // namespace StyleLimits
