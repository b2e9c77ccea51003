/*
 * Draws small symbols from coordinates in a unit square, so one description serves every size.
 * paint() picks the shape by name and works on any painter, while pixmap() wraps it to give a
 * transparent image of a given size. The painter's state is saved first and restored last, so a
 * branch may change pen, brush or composition mode freely.
 */
#include "recording/trim/TrimSymbols.h"

#include <QPainter>
#include <QPainterPath>

namespace TrimSymbols {

namespace {

QPen strokePen(const QColor &color, qreal width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

}  // namespace

void paint(QPainter &p, const QString &name, const QRectF &box, const QColor &color) {
    // The symbol takes the largest centred square: a 30 x 20 box gives s = 20, starting 5 from the
    // left.
    const qreal s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    // Strokes scale with the symbol but stop thinning at 1.2; at s = 9 the share would be 1.08, so
    // 1.2 is used.
    const qreal w = std::max(1.2, s * 0.12);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Maps 0 to 1 onto the square, with y growing downwards.
    auto at = [&](qreal x, qreal y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    if (name == QLatin1String("play.fill")) {
        QPainterPath path;
        path.moveTo(at(0.22, 0.1));
        path.lineTo(at(0.88, 0.5));
        path.lineTo(at(0.22, 0.9));
        path.closeSubpath();
        p.fillPath(path, color);
    } else if (name == QLatin1String("pause.fill")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(at(0.18, 0.1), at(0.4, 0.9)), s * 0.05, s * 0.05);
        p.drawRoundedRect(QRectF(at(0.6, 0.1), at(0.82, 0.9)), s * 0.05, s * 0.05);
    } else if (name == QLatin1String("scissors")) {
        p.setPen(strokePen(color, w));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(at(0.05, 0.62), at(0.38, 0.95)));
        p.drawEllipse(QRectF(at(0.62, 0.62), at(0.95, 0.95)));
        p.drawLine(at(0.3, 0.66), at(0.8, 0.05));
        p.drawLine(at(0.7, 0.66), at(0.2, 0.05));
    } else if (name == QLatin1String("trash")) {
        p.setPen(strokePen(color, w));
        p.setBrush(Qt::NoBrush);
        p.drawLine(at(0.1, 0.22), at(0.9, 0.22));
        p.drawLine(at(0.38, 0.22), at(0.42, 0.08));
        p.drawLine(at(0.42, 0.08), at(0.58, 0.08));
        p.drawLine(at(0.58, 0.08), at(0.62, 0.22));
        // Left open at the top, where the lid line runs just above it.
        QPainterPath can;
        can.moveTo(at(0.2, 0.3));
        can.lineTo(at(0.26, 0.92));
        can.lineTo(at(0.74, 0.92));
        can.lineTo(at(0.8, 0.3));
        p.drawPath(can);
    } else if (name == QLatin1String("xmark")) {
        p.setPen(strokePen(color, w));
        p.drawLine(at(0.2, 0.2), at(0.8, 0.8));
        p.drawLine(at(0.8, 0.2), at(0.2, 0.8));
    } else if (name == QLatin1String("checkmark.circle.fill")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(r.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04));
        // The tick is cut out of the disc rather than painted on it. In this mode the pen's colour
        // has no effect and the covered pixels turn transparent, which needs a target with an
        // alpha channel, such as the one pixmap() makes.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(strokePen(Qt::transparent, w * 1.1));
        p.drawPolyline(QPolygonF{at(0.3, 0.52), at(0.45, 0.67), at(0.72, 0.36)});
    } else if (name == QLatin1String("repeat")) {
        p.setPen(strokePen(color, w));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The arcs run
        // from 30 to 180 and from 210 to 360 degrees, and the arrowheads below sit near 30 and
        // 210, where each arc starts.
        p.drawArc(QRectF(at(0.1, 0.2), at(0.9, 0.8)), 30 * 16, 150 * 16);
        p.drawArc(QRectF(at(0.1, 0.2), at(0.9, 0.8)), 210 * 16, 150 * 16);
        p.drawPolyline(QPolygonF{at(0.72, 0.12), at(0.85, 0.28), at(0.66, 0.33)});
        p.drawPolyline(QPolygonF{at(0.28, 0.88), at(0.15, 0.72), at(0.34, 0.67)});
    } else if (name == QLatin1String("minus")) {
        p.setPen(strokePen(color, w));
        p.drawLine(at(0.2, 0.5), at(0.8, 0.5));
    } else if (name == QLatin1String("plus")) {
        p.setPen(strokePen(color, w));
        p.drawLine(at(0.2, 0.5), at(0.8, 0.5));
        p.drawLine(at(0.5, 0.2), at(0.5, 0.8));
    } else if (name == QLatin1String("hand.point.up.left.fill")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(at(0.3, 0.45), at(0.85, 0.95)), s * 0.15, s * 0.15);
        p.drawRoundedRect(QRectF(at(0.14, 0.05), at(0.36, 0.62)), s * 0.1, s * 0.1);
    }
    p.restore();
}

QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio) {
    // The size is in logical units: 20 at a ratio of 1.5 allocates 30 x 30 pixels. Setting the
    // ratio before the painter opens lets paint() go on using 0 to 20.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined, so it has to be cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paint(p, name, QRectF(0, 0, size, size), color);
    return pixmap;
}

}  // namespace TrimSymbols
