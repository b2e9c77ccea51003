/*
 * Tries the sides of the capture rectangle in a fixed order and returns a pointer position and a
 * strip for the first one with room.
 */
#include "scroll/ScrollParkPlan.h"

#include <algorithm>

ScrollParkPlan ScrollParkPlan::forCapture(const QRectF &r, const QRectF &s) {
    // Right and bottom edges as the rectangle's far sides (x + width).
    const double sMaxX = s.x() + s.width(), sMaxY = s.y() + s.height();
    const double rMaxX = r.x() + r.width(), rMaxY = r.y() + r.height();
    const QPointF centre = r.center();
    // A capture at x 400 on a monitor starting at 0 parks at x 368, with a strip from 0 to 399.
    if (r.x() - kGap > s.x()) {
        return {{r.x() - kGap, centre.y()}, {s.x(), s.y(), r.x() - s.x() - 1, s.height()}};
    }
    if (sMaxX > rMaxX + kGap) {
        return {{rMaxX + kGap, centre.y()}, {rMaxX + 1, s.y(), sMaxX - rMaxX - 1, s.height()}};
    }
    if (r.y() - kGap > s.y()) {
        return {{centre.x(), r.y() - kGap}, {s.x(), s.y(), s.width(), r.y() - s.y() - 1}};
    }
    // Taken without a test for room: the pointer is held 1 point above the monitor's bottom edge
    // and the strip's height stops at zero.
    return {{centre.x(), std::min(rMaxY + kGap, sMaxY - 1)},
            {s.x(), rMaxY + 1, s.width(), std::max(0.0, sMaxY - rMaxY - 1)}};
}
