#pragma once

#include "editor/model/Annotation.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// Geometry the canvas draws and hit-tests with: handles, the mapping between
// image points and view points, the strips a tall image is drawn in, the
// area an annotation paints, and rounded rectangles with continuous corners.
namespace CanvasGeometry {

// The eight box handles (corners and edge midpoints) and the two ends of an
// arrow or line: p1 is `start`, p2 is `end`.
enum class Handle { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left, p1, p2 };

// The case name, as log lines show it ("bottomRight").
QString handleName(Handle handle);

struct HandlePosition {
    Handle handle;
    QPointF point;  // image points
    friend bool operator==(const HandlePosition &, const HandlePosition &) = default;
};

// topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left.
QList<HandlePosition> boxHandlePositions(const QRectF &rect);
// The box handles of the bounding rectangle for rectangle, ellipse, counter,
// spotlight, blur and pixelate; p1 and p2 for arrow and line; none for pen,
// highlighter and text.
QList<HandlePosition> handlePositions(const Annotation &annotation);

// Image points to view points: ((p - origin) × scale); both axes grow right
// and down. `origin` is the top-left corner of the part of the image plane
// the view shows.
struct ViewMapping {
    double scale = 1;
    QPointF origin;

    QPointF toView(const QPointF &p) const { return (p - origin) * scale; }
    QPointF toImage(const QPointF &v) const { return v / scale + origin; }
    QRectF toView(const QRectF &r) const { return QRectF(toView(r.topLeft()), r.size() * scale); }
    QRectF toImage(const QRectF &v) const { return QRectF(toImage(v.topLeft()), v.size() / scale); }
};

// Bitmaps taller than this many rows are drawn in strips of it.
inline constexpr int kStripRows = 4096;

// One strip of a tall bitmap: pixel rows [firstRow, firstRow + rows) drawn
// into `target` (image points).
struct ImageStrip {
    int firstRow = 0;
    int rows = 0;
    QRectF target;
    friend bool operator==(const ImageStrip &, const ImageStrip &) = default;
};

// The strips of a bitmap `bitmapRows` rows high shown as an image of
// `imageSize` points that meet `visible` (image points), top first. A bitmap
// of at most kStripRows rows is one strip over the whole image. None for a
// bitmap without rows or an image without height.
QList<ImageStrip> imageStrips(int bitmapRows, const QSizeF &imageSize, const QRectF &visible);

// A rounded rectangle whose corners blend into the sides with continuous
// curvature. A radius too large for that on this rectangle gives circular
// corners of at most half the shorter side instead.
QPainterPath continuousRoundedRect(const QRectF &rect, double radius);

// The area an annotation can paint, in image points: its geometry grown by
// its stroke and arrow heads; the whole image for a spotlight. Shadows are
// not included.
QRectF paintedBounds(const Annotation &annotation, const QSizeF &imageSize);

// A shadow's blur radius and offset in image points, limited to what can be
// drawn (files may hold anything). The shadow is a Gaussian of deviation
// radius / 2, so it reaches 1.5 radii past the shape.
double shadowBlur(const ShadowStyle &shadow);
QPointF shadowOffset(const ShadowStyle &shadow);

// paintedBounds() together with the annotation's shadow.
QRectF reachedBounds(const Annotation &annotation, const QSizeF &imageSize);

// The area (image points) a change from `before` to `after` repaints: every
// annotation added, removed, changed or moved in the drawing order, before
// and after. Empty when nothing changed.
QRectF changedArea(const QList<Annotation> &before, const QList<Annotation> &after, const QSizeF &imageSize);

}  // namespace CanvasGeometry
