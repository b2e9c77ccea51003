/*
 * Colours, symbols, rounded boxes and capsule sizes for painting the vault window. The functions
 * keep no state of their own: callers pass the painter, palette or font each time.
 */
#include "vault-window/VaultPaint.h"

#include "ui/PaintKit.h"
#include "ui/SymbolIcon.h"

#include <QFontMetricsF>

namespace VaultPaint {

QColor secondary(const QPalette &palette, qreal opacity) {
    // The desktop's secondary label: the text colour, softened.
    return PaintKit::textColor(palette, 0.6 * opacity);
}

QColor red(qreal opacity) {
    return QColor::fromRgbF(0.92f, 0.26f, 0.24f, float(opacity));
}

QColor green(qreal opacity) {
    return QColor::fromRgbF(0.20f, 0.72f, 0.35f, float(opacity));
}

void symbol(QPainter &painter, const QRectF &rect, const QString &name, qreal side, const QColor &color) {
    // Whole pixels, at least 1: a side of 15.6 gives 16. The centring below uses this rounded
    // size, so it matches the pixmap.
    const int s = qMax(1, qRound(side));
    const QPixmap pixmap = SymbolIcon::pixmap(name, s, color, painter.device()->devicePixelRatioF());
    if (pixmap.isNull()) return;
    const QPointF topLeft(rect.center().x() - s / 2.0, rect.center().y() - s / 2.0);
    painter.drawPixmap(topLeft, pixmap);
}

void roundedRect(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border,
                 qreal borderWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The capsule radius comes from the full height, before the inset: a height of 24 gives 12.
    const qreal r = radius < 0 ? rect.height() / 2 : radius;
    painter.setPen(borderWidth > 0 && border.alpha() > 0 ? QPen(border, borderWidth) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    // A pen straddles its outline, so half its width is taken off each side to keep the stroke
    // inside `rect`.
    const qreal inset = borderWidth > 0 ? borderWidth / 2 : 0;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), r, r);
    painter.restore();
}

// The gap counts only with an icon. Text 40.3 wide, padding 8, icon 12 and gap 4 make 72.3,
// rounded up to 73 so the text is not cut short.
QSizeF capsuleSize(const QString &text, const QFont &font, qreal padX, qreal padY, qreal leadingIcon, qreal iconGap) {
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(text) + (leadingIcon > 0 ? leadingIcon + iconGap : 0);
    return {std::ceil(width + 2 * padX), std::ceil(qMax(metrics.height(), leadingIcon) + 2 * padY)};
}

}  // namespace VaultPaint
