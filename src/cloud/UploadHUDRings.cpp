#include "cloud/UploadHUDRings.h"

#include "ui/SymbolIcon.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace UploadHUDRings {

namespace {

QRectF ringRect(const QRectF &box) {
    const qreal inset = kLineWidth / 2.0;
    return box.adjusted(inset, inset, -inset, -inset);
}

void paintTrack(QPainter &painter, const QRectF &box, const QColor &track) {
    painter.setPen(QPen(track, kLineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ringRect(box));
}

// Qt angles are in 1/16 degree, counter-clockwise from 3 o'clock.
void paintArc(QPainter &painter, const QRectF &box, qreal startDegreesFromTop, double fraction, const QColor &tint) {
    QPen pen(tint, kLineWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const int start = int(std::lround((90.0 - startDegreesFromTop) * 16.0));
    const int span = -int(std::lround(fraction * 360.0 * 16.0));
    painter.drawArc(ringRect(box), start, span);
}

}  // namespace

double arcFraction(double progress) {
    const double value = std::isfinite(progress) ? progress : 0.0;
    return std::clamp(std::max(value, kMinimumArc), 0.0, 1.0);
}

void paintProgressRing(QPainter &painter, const QRectF &box, double progress, const QColor &tint, const QColor &track) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintTrack(painter, box, track);
    paintArc(painter, box, 0, arcFraction(progress), tint);
    painter.restore();
}

void paintSpinnerRing(QPainter &painter, const QRectF &box, qreal degrees, const QColor &tint, const QColor &track) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintTrack(painter, box, track);
    paintArc(painter, box, degrees, 0.25, tint);
    painter.restore();
}

void paintGlyph(QPainter &painter, const QRectF &box, const QString &symbol, const QColor &tint) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawEllipse(box);
    const int side = int(std::lround(box.width() * 0.46));
    const QPixmap icon = SymbolIcon::pixmap(symbol, side, Qt::white, painter.device()->devicePixelRatioF());
    painter.drawPixmap(QPointF(box.center().x() - side / 2.0, box.center().y() - side / 2.0), icon);
    painter.restore();
}

}  // namespace UploadHUDRings
