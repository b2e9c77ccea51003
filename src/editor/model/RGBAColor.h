#pragma once

#include "support/JsonFwd.h"

#include <QColor>
#include <QString>

#include <optional>

// A colour in sRGB. The four components are kept exactly as given (normally
// 0...1, not enforced), so a style read from a file compares equal to the
// same style written back; conversion to QColor, which holds 16 bits per
// component, happens only where the colour is drawn or shown.
struct RGBAColor {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    friend bool operator==(const RGBAColor &, const RGBAColor &) = default;

    // "#RRGGBB": each component clamped to 0...1, times 255, rounded half away
    // from zero. Alpha is not written.
    QString hex() const;

    // The sRGB components of a UI colour; an invalid colour gives opaque red.
    static RGBAColor from(const QColor &color);
    // For drawing: components clamped to 0...1 (non-finite ones read as 0).
    QColor toQColor() const;

    Json toJson() const;
    static std::optional<RGBAColor> fromJson(const Json &json);
};
