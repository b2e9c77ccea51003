#pragma once

#include <QPointF>
#include <QRectF>

// Where automatic capture parks the pointer while it grabs frames, and the
// strip of the monitor the shield covers there, so the pointer hovers over
// neither the page nor another application. Points, global coordinates.
struct ScrollParkPlan {
    // The pointer rests this far outside the capture rectangle.
    static constexpr double kGap = 32.0;
    // A strip this narrow or narrower gets no shield.
    static constexpr double kMinimumShield = 8.0;

    QPointF park;
    QRectF strip;

    // `capture` is the selection, `monitor` the bounds of the monitor it is
    // captured on. The first side with more than kGap free decides: left,
    // right, above, else below.
    static ScrollParkPlan forCapture(const QRectF &capture, const QRectF &monitor);

    bool wantsShield() const { return strip.width() > kMinimumShield && strip.height() > kMinimumShield; }
};
