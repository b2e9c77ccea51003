/*
 * Answers what a point touches and how a dragged handle reshapes a box. hitTest() filters
 * annotations by their grown box and leaves the exact test to hits(), which measures strokes with
 * distanceToSegment(). The two grab tests first map their geometry to view points, while
 * resizedBox() works in the units of its input. Nothing is stored between calls.
 */
#include "editor/model/CanvasHitTesting.h"

#include "editor/model/StyleLimits.h"

#include <algorithm>
#include <cmath>

namespace CanvasHitTesting {

using CanvasGeometry::Handle;

double tolerance(const Annotation &a) {
    // A limited stroke width of 1 gives 8, a width of 4 gives 10.
    return std::max(StyleLimits::strokeWidth(a.style.strokeWidth) + 6, 8.0);
}

double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b) {
    const QPointF d = b - a;
    const double lengthSquared = d.x() * d.x() + d.y() * d.y();
    // A segment without length would divide by zero below.
    if (lengthSquared <= 0) return std::hypot(p.x() - a.x(), p.y() - a.y());
    // t is how far along the segment the nearest point lies, clamped to its ends. For (0, 0) to
    // (10, 0) and p at (13, 4), 1.3 becomes 1, the nearest point is (10, 0) and the distance is 5.
    const double t = std::clamp(((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / lengthSquared, 0.0, 1.0);
    const QPointF nearest = a + d * t;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

bool hits(const Annotation &a, const QPointF &p) {
    const double t = tolerance(a);
    switch (a.kind) {
        case AnnotationKind::arrow:
        case AnnotationKind::line:
            return distanceToSegment(p, a.start, a.end) <= t;
        case AnnotationKind::pen:
        case AnnotationKind::highlighter:
            if (a.points.size() < 2) return false;
            for (qsizetype i = 1; i < a.points.size(); ++i) {
                if (distanceToSegment(p, a.points[i - 1], a.points[i]) <= t) return true;
            }
            return false;
        default: {
            const QRectF r = a.boundingRect().adjusted(-t, -t, t, t);
            return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
        }
    }
}

std::optional<QUuid> hitTest(const QList<Annotation> &annotations, const QPointF &p) {
    // Backwards, because annotations are painted in list order and the last one lies on top.
    for (qsizetype i = annotations.size() - 1; i >= 0; --i) {
        const Annotation &a = annotations[i];
        const double t = tolerance(a);
        // Grown by the same tolerance as in hits(), so this quick check does not cut off the
        // margin around a stroke.
        const QRectF box = a.boundingRect().adjusted(-t, -t, t, t);
        if (p.x() < box.left() || p.x() > box.right() || p.y() < box.top() || p.y() > box.bottom()) continue;
        if (hits(a, p)) return a.id;
    }
    return std::nullopt;
}

std::optional<Handle> nearestHandle(const QList<CanvasGeometry::HandlePosition> &handles, const QPointF &v,
                                    double radius, const CanvasGeometry::ViewMapping &mapping) {
    std::optional<Handle> best;
    double bestDistance = 0;
    for (const CanvasGeometry::HandlePosition &h : handles) {
        const QPointF at = mapping.toView(h.point);
        const double d = std::hypot(at.x() - v.x(), at.y() - v.y());
        // The strict comparison keeps the earlier handle on a tie; the initial distance of 0 is
        // not compared until a handle has been found.
        if (d <= radius && (!best || d < bestDistance)) {
            best = h.handle;
            bestDistance = d;
        }
    }
    return best;
}

std::optional<Handle> cropEdgeHit(const QRectF &rect, const QPointF &v, double k,
                                  const CanvasGeometry::ViewMapping &mapping) {
    const QRectF c = mapping.toView(rect.normalized());
    // The tests below measure the distance to endless lines. Without this check, a point far to
    // the left but level with the top would grab the top edge.
    if (v.x() < c.left() - k || v.x() > c.right() + k || v.y() < c.top() - k || v.y() > c.bottom() + k) {
        return std::nullopt;
    }
    // Near a corner several tests can pass, and the order decides: the top left corner gives top,
    // not left.
    if (std::abs(v.y() - c.top()) <= k) return Handle::top;
    if (std::abs(v.y() - c.bottom()) <= k) return Handle::bottom;
    if (std::abs(v.x() - c.left()) <= k) return Handle::left;
    if (std::abs(v.x() - c.right()) <= k) return Handle::right;
    return std::nullopt;
}

QRectF resizedBox(const QRectF &original, Handle handle, const QPointF &p) {
    const QRectF r = original.normalized();
    double minX = r.left(), minY = r.top(), maxX = r.right(), maxY = r.bottom();
    switch (handle) {
        case Handle::topLeft:
            minX = p.x(), minY = p.y();
            break;
        case Handle::top:
            minY = p.y();
            break;
        case Handle::topRight:
            maxX = p.x(), minY = p.y();
            break;
        case Handle::right:
            maxX = p.x();
            break;
        case Handle::bottomRight:
            maxX = p.x(), maxY = p.y();
            break;
        case Handle::bottom:
            maxY = p.y();
            break;
        case Handle::bottomLeft:
            minX = p.x(), maxY = p.y();
            break;
        case Handle::left:
            minX = p.x();
            break;
        case Handle::p1:
        case Handle::p2:
            break;
    }
    // The edges not named by the handle stay as in `original`. Dragging the right edge of a box
    // from x 10 to 50 over to x 4 gives 4 to 10. The result has lost track of which edge was
    // dragged, so a running drag should keep passing the box from its start.
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY)).normalized();
}

}  // namespace CanvasHitTesting
