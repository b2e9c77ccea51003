/*
 * Paints what the editor lays over its canvas: a selected annotation's dashed outline and handles,
 * and the crop frame with its dimming, thirds grid, handles and size label. Rectangles and points
 * arrive in image points and pass through the ViewMapping first; margins, pen widths and handle
 * sizes are added afterwards, so the mapping's scale does not change them. Paint order is stacking
 * order, so the dimming comes first and the label last. The two chrome functions save and restore
 * the painter, while the helpers they call leave their own pen, brush or font set.
 */
#include "editor/model/CanvasChrome.h"

#include "core/Brand.h"
#include "support/Numeric.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace CanvasChrome {

namespace {

QColor white(double alpha) {
    QColor c(Qt::white);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

QColor black(double alpha) {
    QColor c(Qt::black);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

QColor accent(double alpha) {
    QColor c = Brand::accent();
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

// A pen whose dash pattern is given in points (Qt counts dashes in widths).
QPen dashedPen(const QColor &color, double width, double on, double off) {
    QPen pen(color, width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dividing by the width cancels Qt's scaling: 5 on and 3 off at width 1.5 become about 3.33
    // and 2 widths. The width must not be zero, and the flat cap keeps dashes from growing into
    // the gaps.
    pen.setDashPattern({on / width, off / width});
    return pen;
}

void fill(QPainter &painter, const QPainterPath &path, const QColor &color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
}

void stroke(QPainter &painter, const QPainterPath &path, const QPen &pen) {
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

// 11 view points, semibold, monospaced.
QFont labelFont(const QPaintDevice *device) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const int dpi = device ? device->logicalDpiY() : 72;
    // Cancels the device's DPI so the text is 11 units high everywhere: at 96 DPI this gives 8.25
    // pt, which is 11 pixels again. A missing device or a DPI of zero or less counts as 72.
    font.setPointSizeF(11.0 * 72.0 / (dpi > 0 ? dpi : 72));
    font.setWeight(QFont::DemiBold);
    return font;
}

void drawSizeLabel(QPainter &painter, const QRectF &c, const QRectF &canvas, const QString &text) {
    const QFont font = labelFont(painter.device());
    const QFontMetricsF metrics(font, painter.device());
    const QSizeF size = metrics.size(0, text);
    // Sits 10 below the crop, but moves up over it when the canvas ends too soon. The plate is 8
    // taller than the text, so subtracting 12 leaves 4 free: with text 14 high and a canvas ending
    // at 600, y stops at 574 and the plate ends at 596.
    const double y = std::min(c.bottom() + 10, canvas.bottom() - size.height() - 12);
    const double x = c.center().x() - size.width() / 2 - 8;
    const QRectF plate(x, y, size.width() + 16, size.height() + 8);
    fill(painter, CanvasGeometry::continuousRoundedRect(plate, 6), black(0.7));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(plate, Qt::AlignCenter | Qt::TextDontClip, text);
}

}  // namespace

void drawSelectionChrome(QPainter &painter, const Annotation &a, const CanvasGeometry::ViewMapping &mapping) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (a.kind != AnnotationKind::arrow && a.kind != AnnotationKind::line) {
        // Grown after mapping, so the gap around the annotation stays 2 view points at any zoom.
        const QRectF outline = mapping.toView(a.boundingRect()).adjusted(-2, -2, 2, 2);
        stroke(painter, CanvasGeometry::continuousRoundedRect(outline, 4), dashedPen(accent(0.9), 1.5, 5, 3));
    }
    for (const CanvasGeometry::HandlePosition &h : CanvasGeometry::handlePositions(a)) {
        const QPointF v = mapping.toView(h.point);
        const QPainterPath square = CanvasGeometry::continuousRoundedRect(QRectF(v.x() - 4.5, v.y() - 4.5, 9, 9), 2);
        fill(painter, square, Qt::white);
        stroke(painter, square, QPen(accent(1), 1.5));
    }
    painter.restore();
}

void drawCropHandle(QPainter &painter, const QPointF &v, bool emphasized) {
    const double side = emphasized ? 16 : 13;
    const QRectF q(v.x() - side / 2, v.y() - side / 2, side, side);
    // A dark rim 2 wider on each side, painted before the body so that only its edge shows and a
    // white handle stands out on a light image.
    fill(painter, CanvasGeometry::continuousRoundedRect(q.adjusted(-2, -2, 2, 2), 5), black(0.35));
    const QPainterPath body = CanvasGeometry::continuousRoundedRect(q, 3.5);
    fill(painter, body, emphasized ? accent(1) : QColor(Qt::white));
    stroke(painter, body, emphasized ? QPen(Qt::white, 2) : QPen(accent(0.9), 1.5));
}

void drawCropChrome(QPainter &painter, const QRectF &crop, const CanvasGeometry::ViewMapping &mapping,
                    const QSizeF &canvasSize, const QSizeF &imageSize, std::optional<CanvasGeometry::Handle> active) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A crop with negative width or height is turned upright here, as the grid and label below
    // rely on left, top and size being in order.
    const QRectF c = mapping.toView(crop.normalized());
    const QRectF canvas(QPointF(0, 0), canvasSize);

    QPainterPath dim;
    // With odd-even filling, the area inside both rectangles counts twice and stays clear, so only
    // the canvas around the crop is dimmed.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(canvas);
    dim.addRect(c);
    fill(painter, dim, black(0.55));

    QPainterPath image;
    image.addRect(mapping.toView(QRectF(QPointF(0, 0), imageSize)));
    stroke(painter, image, dashedPen(white(0.25), 1, 4, 4));

    QPainterPath border;
    border.addRect(c);
    stroke(painter, border, QPen(white(0.95), 1.5));

    if (c.width() > 60 && c.height() > 60) {
        QPainterPath grid;
        for (int i = 1; i <= 2; ++i) {
            const double x = c.left() + c.width() * i / 3;
            const double y = c.top() + c.height() * i / 3;
            grid.moveTo(x, c.top());
            grid.lineTo(x, c.bottom());
            grid.moveTo(c.left(), y);
            grid.lineTo(c.right(), y);
        }
        stroke(painter, grid, QPen(white(0.3), 0.75));
    }

    for (const CanvasGeometry::HandlePosition &h : CanvasGeometry::boxHandlePositions(crop)) {
        // An empty `active` equals no handle, so none is emphasized.
        drawCropHandle(painter, mapping.toView(h.point), active == h.handle);
    }
    drawSizeLabel(painter, c, canvas, cropSizeLabel(crop));
    painter.restore();
}

QString cropSizeLabel(const QRectF &crop) {
    const QRectF r = crop.normalized();
    // A side for which the conversion yields no value is shown as 0. The size is in image points,
    // whatever the zoom: a crop of 640 by -480 reads "640 × 480".
    const auto w = roundedInt64(r.width()), h = roundedInt64(r.height());
    return QString::number(w.value_or(0)) + QStringLiteral(" \u00D7 ") + QString::number(h.value_or(0));
}

}  // namespace CanvasChrome
