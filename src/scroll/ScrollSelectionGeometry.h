#pragma once

#include "scroll/ScrollSelectionResult.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// The arithmetic of the selection overlay, without a window: what a drag
// gives, the size label and where its box goes. Local coordinates are the
// overlay's (points, top-left origin).
namespace ScrollSelectionGeometry {

// A drag must be wider and higher than this (points) to count.
inline constexpr double kMinimumSide = 10.0;

// The rectangle between two drag positions (either order).
QRectF spanned(const QPointF &a, const QPointF &b);

// The result of a drag from `start` to `end` in an overlay whose top-left
// corner is `overlayOrigin` in global coordinates; none when the drag is
// 10 points or less in either direction. Coordinates are kept as they are,
// negative ones included, so the rectangle stays on the content it covers.
std::optional<ScrollSelectionResult> resultOf(const QPointF &start, const QPointF &end, const QPointF &overlayOrigin);

// "400 × 200 px": the selection's size in the pixels of its own monitor.
QString sizeLabel(const QSizeF &points, double scale);

// The label's box for a text of `textSize`: 7 points above the selection,
// else 7 points below it when that would come within 4 points of the top;
// centred on it horizontally, at least 4 points from either side.
QRectF labelBox(const QSizeF &textSize, const QRectF &selection, const QSizeF &bounds);

// The hint's box around a text of `textSize` centred in `bounds`.
QRectF hintBox(const QSizeF &textSize, const QSizeF &bounds);

}  // namespace ScrollSelectionGeometry
