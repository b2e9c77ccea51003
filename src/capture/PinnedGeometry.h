#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where a pinned snip opens and how it resizes, in points with y growing
// downwards. Pure functions, so every case can be checked without a window.
namespace PinnedGeometry {

inline constexpr qreal kMaxSide = 620;
inline constexpr qreal kMargin = 28;
inline constexpr QSizeF kInitialMinimum{180, 120};
inline constexpr QSizeF kMinimum{160, 100};

// The window for an image of `image` points in the visible `area` of the
// screen: at most 55% of its width and 65% of its height, never more than
// 620 either way, never enlarged, at least 180 × 120; its top-right corner
// 28 points in from the area's top-right corner. Sides of zero count as 1.
QRectF initialFrame(const QRectF &area, const QSizeF &image);

// Width over height of the image, with zero sides counted as 1.
qreal aspect(const QSizeF &image);

// The frame after dragging `edges` of `start` by `delta`: the image's
// proportions kept, at least kMinimum, the opposite edges staying put.
QRectF resized(const QRectF &start, Qt::Edges edges, const QPointF &delta, qreal aspect);

// The edges within `grip` points of `pos` in a frame of `size` (local
// coordinates); none in the middle.
Qt::Edges edgesAt(const QSizeF &size, const QPointF &pos, qreal grip);

// The image fitted into `bounds` with its proportions, centred.
QRectF fitted(const QSizeF &image, const QRectF &bounds);

}  // namespace PinnedGeometry
