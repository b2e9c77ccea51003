/*
 * Turns two drag positions into a rectangle, a global result and a size text, and places the
 * overlay's text boxes. The functions keep no state, so the same input gives the same answer.
 */
#include "scroll/ScrollSelectionGeometry.h"

#include <algorithm>
#include <cmath>

namespace ScrollSelectionGeometry {

QRectF spanned(const QPointF &a, const QPointF &b) {
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QSizeF(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())));
}

std::optional<ScrollSelectionResult> resultOf(const QPointF &start, const QPointF &end, const QPointF &overlayOrigin) {
    const QRectF local = spanned(start, end);
    // Written as a negated "greater than" so that a side that is not a number is refused too.
    if (!(local.width() > kMinimumSide && local.height() > kMinimumSide)) return std::nullopt;
    return ScrollSelectionResult::of(local.translated(overlayOrigin));
}

QString sizeLabel(const QSizeF &points, double scale) {
    // A zero, negative or non-finite scale counts as 1.
    const double s = scale > 0 && std::isfinite(scale) ? scale : 1.0;
    // Fractions are cut, not rounded: 100.5 points at scale 1.25 is 125.625, shown as 125.
    const auto whole = [s](double v) { return QString::number(static_cast<long long>(std::trunc(v * s))); };
    return whole(points.width()) + QStringLiteral(" \u00d7 ") + whole(points.height()) + QStringLiteral(" px");
}

QRectF labelBox(const QSizeF &textSize, const QRectF &selection, const QSizeF &bounds) {
    const double height = textSize.height() + 6;
    const double width = textSize.width() + 12;
    double top = selection.top() - 7 - height;
    // A text 14 high makes a box of 20; above a selection at y 30 its top would be 3, so it goes
    // below.
    if (top < 4) top = selection.bottom() + 7;
    // The left margin is applied last and wins when the box is too wide for both.
    const double left = std::max(4.0, std::min(bounds.width() - width - 4, selection.center().x() - width * 0.5));
    return {left, top, width, height};
}

QRectF hintBox(const QSizeF &textSize, const QSizeF &bounds) {
    const QPointF origin((bounds.width() - textSize.width()) * 0.5, (bounds.height() - textSize.height()) * 0.5);
    // ScrollSelectionOverlay::paintHint() takes the same 14 and 7 off again to place the text, so
    // both must change together.
    return QRectF(origin, textSize).adjusted(-14, -7, 14, 7);
}

}  // namespace ScrollSelectionGeometry
