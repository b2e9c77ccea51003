#pragma once

#include "editor/model/Annotation.h"
#include "editor/model/CanvasGeometry.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QUuid>

#include <optional>

// What lies under the pointer. Annotations are hit in image points; handles
// and crop edges are grabbed in view points, so their reach is the same at
// every zoom.
namespace CanvasHitTesting {

// How far from its geometry an annotation is still hit: max(stroke width + 6, 8) image points.
double tolerance(const Annotation &annotation);

// Distance from p to the segment a–b (to a when the segment has no length).
double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b);

// Whether p hits the annotation: its box grown by the tolerance for boxes,
// texts and redactions; the segment for arrows and lines; any segment of the
// path for pens and highlighters (a path of fewer than two points is never
// hit).
bool hits(const Annotation &annotation, const QPointF &p);

// The topmost annotation hit at p (image points). The bounding boxes are
// checked first, so long strokes far away cost little.
std::optional<QUuid> hitTest(const QList<Annotation> &annotations, const QPointF &p);

// The handle nearest to view point v within `radius` view points; the
// earlier handle wins a tie.
std::optional<CanvasGeometry::Handle> nearestHandle(const QList<CanvasGeometry::HandlePosition> &handles,
                                                    const QPointF &v, double radius,
                                                    const CanvasGeometry::ViewMapping &mapping);

// The edge of `rect` (image points) within `tolerance` view points of v:
// top, then bottom, left, right; none outside the rectangle grown by it.
std::optional<CanvasGeometry::Handle> cropEdgeHit(const QRectF &rect, const QPointF &v, double tolerance,
                                                  const CanvasGeometry::ViewMapping &mapping);

// `original` with the edges a box handle names moved to p, standardised (a
// drag past the opposite edge flips it). p1 and p2 change nothing.
QRectF resizedBox(const QRectF &original, CanvasGeometry::Handle handle, const QPointF &p);

}  // namespace CanvasHitTesting
