#pragma once

#include <QPointF>
#include <QRectF>

// An area chosen for a Scroll Snip or a recording: the rectangle in Qt's
// global coordinates (points, top-left origin, y growing down; negative on a
// monitor left of or above the primary one), its centre and its height.
struct ScrollSelectionResult {
    QRectF captureRect;
    QPointF scrollPoint;
    double regionHeight = 0.0;

    static ScrollSelectionResult of(const QRectF &rect) { return {rect, rect.center(), rect.height()}; }
};
