/*
 * Computes the shapes and areas that drawing, hit-testing and repainting rely on, without keeping
 * state. The bounds build on one another: paintedBounds() grows an annotation's box by what its
 * kind draws, reachedBounds() adds the shadow, and changedArea() unites those for everything that
 * differs between two lists. Bounds that are too small would leave stale pixels or skip visible
 * annotations, so a change in how an annotation is painted has to be matched here.
 */
#include "editor/model/CanvasGeometry.h"

#include "editor/model/StyleLimits.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <functional>

namespace CanvasGeometry {

QString handleName(Handle handle) {
    switch (handle) {
        case Handle::topLeft:
            return QStringLiteral("topLeft");
        case Handle::top:
            return QStringLiteral("top");
        case Handle::topRight:
            return QStringLiteral("topRight");
        case Handle::right:
            return QStringLiteral("right");
        case Handle::bottomRight:
            return QStringLiteral("bottomRight");
        case Handle::bottom:
            return QStringLiteral("bottom");
        case Handle::bottomLeft:
            return QStringLiteral("bottomLeft");
        case Handle::left:
            return QStringLiteral("left");
        case Handle::p1:
            return QStringLiteral("p1");
        case Handle::p2:
            return QStringLiteral("p2");
    }
    // Reached only by a value outside the enum. Without a default case, compilers can warn when a
    // new handle is missing above.
    return QString();
}

QList<HandlePosition> boxHandlePositions(const QRectF &rect) {
    // Normalizing keeps the handle names true for a box drawn backwards: x 10 with width -4 gives
    // left 6 and right 10.
    const QRectF r = rect.normalized();
    const double midX = r.center().x(), midY = r.center().y();
    return {
        {Handle::topLeft, QPointF(r.left(), r.top())},         {Handle::top, QPointF(midX, r.top())},
        {Handle::topRight, QPointF(r.right(), r.top())},       {Handle::right, QPointF(r.right(), midY)},
        {Handle::bottomRight, QPointF(r.right(), r.bottom())}, {Handle::bottom, QPointF(midX, r.bottom())},
        {Handle::bottomLeft, QPointF(r.left(), r.bottom())},   {Handle::left, QPointF(r.left(), midY)},
    };
}

QList<HandlePosition> handlePositions(const Annotation &a) {
    switch (a.kind) {
        case AnnotationKind::arrow:
        case AnnotationKind::line:
            return {{Handle::p1, a.start}, {Handle::p2, a.end}};
        case AnnotationKind::pen:
        case AnnotationKind::highlighter:
        case AnnotationKind::text:
            return {};
        default:
            return boxHandlePositions(a.boundingRect());
    }
}

QList<ImageStrip> imageStrips(int bitmapRows, const QSizeF &imageSize, const QRectF &visible) {
    QList<ImageStrip> strips;
    // Written as a negated comparison so that a NaN height is refused too; the height is a divisor
    // below.
    if (bitmapRows <= 0 || !(imageSize.height() > 0)) return strips;
    const QRectF whole(QPointF(0, 0), imageSize);
    if (bitmapRows <= kStripRows) {
        if (whole.intersects(visible)) strips.append(ImageStrip{0, bitmapRows, whole});
        return strips;
    }
    // Example: 10000 rows shown 5000 points high are 2 rows per point. The strips start at rows 0,
    // 4096 and 8192 and cover 0 to 2048, 2048 to 4096 and 4096 to 5000 points, the last with the
    // remaining 1808 rows.
    const double rowsPerPoint = bitmapRows / imageSize.height();
    for (int top = 0; top < bitmapRows; top += kStripRows) {
        const int rows = std::min(kStripRows, bitmapRows - top);
        const QRectF target(0, top / rowsPerPoint, imageSize.width(), rows / rowsPerPoint);
        if (target.intersects(visible)) strips.append(ImageStrip{top, rows, target});
    }
    return strips;
}

namespace {

// Where a continuous corner leaves the side, in radii from the corner.
constexpr double kCornerSpan = 1.52866483;

// Appends one corner as three curves. The path must already stand at at(kCornerSpan, 0) and ends
// at at(0, kCornerSpan). The third curve mirrors the first with the axes swapped, which keeps the
// corner symmetric about its diagonal.
void addCornerCurves(QPainterPath &path, const std::function<QPointF(double, double)> &at) {
    // Control points in radii, measured from the corner along the side the
    // corner is entered from (first number) and the side it leaves by.
    path.cubicTo(at(1.08849296, 0), at(0.86840694, 0), at(0.66993427, 0.06549600));
    path.cubicTo(at(0.37282383, 0.16354200), at(0.16354200, 0.37282383), at(0.06549600, 0.66993427));
    path.cubicTo(at(0, 0.86840694), at(0, 1.08849296), at(0, kCornerSpan));
}

}  // namespace

QPainterPath continuousRoundedRect(const QRectF &rect, double radius) {
    const QRectF b = rect.normalized();
    QPainterPath path;
    const double shorter = std::min(b.width(), b.height());
    // A negative or non-finite radius becomes 0 and gives a plain rectangle.
    const double r = std::isfinite(radius) ? std::max(radius, 0.0) : 0.0;
    if (r <= 0 || shorter <= 0) {
        path.addRect(b);
        return path;
    }
    // Two corners share each side, so one may use at most half of the shorter side. On 100 × 40,
    // radius 12 needs 18.3 of the 20 available and stays continuous; radius 15 needs 22.9 and
    // becomes circular; radius 30 becomes circular and is cut to 20.
    if (r * kCornerSpan > shorter / 2) {
        const double circular = std::min(r, shorter / 2);
        path.addRoundedRect(b, circular, circular);
        return path;
    }
    const double x0 = b.left(), y0 = b.top(), x1 = b.right(), y1 = b.bottom();
    // Each corner in its own frame: u runs along the side the path arrives
    // on, v along the side it leaves by, both in radii from the corner.
    auto topRight = [&](double u, double v) { return QPointF(x1 - u * r, y0 + v * r); };
    auto bottomRight = [&](double u, double v) { return QPointF(x1 - v * r, y1 - u * r); };
    auto bottomLeft = [&](double u, double v) { return QPointF(x0 + u * r, y1 - v * r); };
    auto topLeft = [&](double u, double v) { return QPointF(x0 + v * r, y0 + u * r); };
    // Clockwise on screen from the top side. Each line ends where the next corner begins, and the
    // top left corner ends at this starting point, so closing the path adds no visible segment.
    path.moveTo(x0 + kCornerSpan * r, y0);
    path.lineTo(topRight(kCornerSpan, 0));
    addCornerCurves(path, topRight);
    path.lineTo(bottomRight(kCornerSpan, 0));
    addCornerCurves(path, bottomRight);
    path.lineTo(bottomLeft(kCornerSpan, 0));
    addCornerCurves(path, bottomLeft);
    path.lineTo(topLeft(kCornerSpan, 0));
    addCornerCurves(path, topLeft);
    path.closeSubpath();
    return path;
}

QRectF paintedBounds(const Annotation &a, const QSizeF &imageSize) {
    const double w = StyleLimits::strokeWidth(a.style.strokeWidth);
    const QRectF r = a.boundingRect();
    double grow = 1;  // antialiased edges
    switch (a.kind) {
        case AnnotationKind::arrow:
            // Room for the head plus half the stroke. A width of 2 grows the box by 16 + 1 + 1 =
            // 18 points, a width of 10 by 40 + 5 + 1 = 46.
            grow += std::max(4 * w, 16.0) + w / 2;
            break;
        case AnnotationKind::line:
        case AnnotationKind::rectangle:
        case AnnotationKind::ellipse:
        case AnnotationKind::pen:
            grow += w / 2;
            break;
        case AnnotationKind::highlighter:
            // Thin highlighters are counted as 14 wide, so the box grows by at least 8 points.
            grow += std::max(w, 14.0) / 2;
            break;
        case AnnotationKind::text:
            // A glyph wider than a narrow box reaches past it.
            grow += StyleLimits::fontSize(a.style.fontSize);
            break;
        case AnnotationKind::counter:
            grow += 1;
            break;
        case AnnotationKind::spotlight:
            // United with the box as well, because a spotlight may lie partly outside the image.
            return QRectF(QPointF(0, 0), imageSize).united(r.adjusted(-grow, -grow, grow, grow));
        case AnnotationKind::blur:
        case AnnotationKind::pixelate:
            break;
    }
    return r.adjusted(-grow, -grow, grow, grow);
}

double shadowBlur(const ShadowStyle &shadow) {
    // The finiteness test comes first because std::clamp would pass NaN through. An infinite blur
    // becomes 0, not 500.
    return std::isfinite(shadow.blur) ? std::clamp(shadow.blur, 0.0, 500.0) : 0.0;
}

QPointF shadowOffset(const ShadowStyle &shadow) {
    auto limited = [](double v) { return std::isfinite(v) ? std::clamp(v, -1e4, 1e4) : 0.0; };
    return QPointF(limited(shadow.x), limited(shadow.y));
}

QRectF reachedBounds(const Annotation &a, const QSizeF &imageSize) {
    const QRectF r = paintedBounds(a, imageSize);
    if (!a.style.shadow) return r;
    const double reach = 1.5 * shadowBlur(*a.style.shadow) + 1;
    // The unshifted box stays in the union because the shape is painted as well as its shadow. A
    // box from y 0 to 100 with offset 8 and blur 10 has a reach of 16 and spans -16 to 124.
    return r.united(r.translated(shadowOffset(*a.style.shadow))).adjusted(-reach, -reach, reach, reach);
}

QRectF changedArea(const QList<Annotation> &before, const QList<Annotation> &after, const QSizeF &imageSize) {
    // Points into the caller's list, which must stay unchanged while the map is in use.
    QHash<QUuid, const Annotation *> old;
    for (const Annotation &a : before) old.insert(a.id, &a);
    // Starts null, and uniting a null rectangle with another gives the other, so it adds nothing
    // to the result.
    QRectF area;
    auto add = [&](const Annotation &a) { area = area.united(reachedBounds(a, imageSize)); };
    QList<QUuid> keptAfter;
    for (const Annotation &a : after) {
        const auto it = old.constFind(a.id);
        if (it == old.cend()) {
            add(a);
            continue;
        }
        // Both versions count: the old place has to be cleared and the new one drawn.
        if (!(**it == a)) {
            add(**it);
            add(a);
        }
        keptAfter.append(a.id);
    }
    QList<QUuid> keptBefore;
    QHash<QUuid, const Annotation *> now;
    for (const Annotation &a : after) now.insert(a.id, &a);
    for (const Annotation &a : before) {
        if (now.contains(a.id)) {
            keptBefore.append(a.id);
        } else {
            add(a);
        }
    }
    // Annotations that kept their value but changed places in the drawing
    // order (bring forward, send backward).
    for (qsizetype i = 0; i < keptAfter.size(); ++i) {
        // Both kept lists hold the same ids, so one index fits both; this relies on ids being
        // unique within a list. From A, B, C to B, A, C the first two places differ, so A and B
        // are added and C is not.
        if (keptAfter[i] != keptBefore[i]) add(*now.value(keptAfter[i]));
    }
    return area;
}

}  // namespace CanvasGeometry
