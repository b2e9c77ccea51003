#pragma once

#include "core/SettingsEnums.h"

#include <QColor>
#include <QList>
#include <QRectF>

// The three click animations as functions of the time since the click, so
// a view, a test and a benchmark draw the same frames.
namespace ClickAnimation {

// The base circle: 120 across, centred in the 188 × 188 window.
inline constexpr double kBaseSide = 120;

struct Shape {
    bool filled = false;  // a disc; else a ring of `strokeWidth`
    QColor colour;        // with the shape's own alpha
    double strokeWidth = 0;
    double scale = 0.1;  // of the base circle, about its centre (the stroke scales too)
    double opacity = 1.0;

    // The shape's outer bounds in a window of `side` × `side`.
    QRectF bounds(double side) const;
};

// What is drawn `seconds` after the click (clamped to the animation's
// span); nothing for none.
QList<Shape> shapesAt(ClickAnimationType type, double seconds);

// When the window closes: 0.6 s for the double ripple, 0.5 s for the
// sonar pulse and the yellow halo, at once for none.
int durationMs(ClickAnimationType type);

// The ease-out curve of the animations (a cubic from 0,0 over 0.58,1 to 1,1).
double easeOut(double progress);

}  // namespace ClickAnimation
