#pragma once

#include "core/Brand.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QRectF>
#include <QString>

// Drawing helpers shared by the vault window's painted widgets and its list
// delegate: sizes are in device-independent pixels. Fonts and the primary
// text colour come from PaintKit.
namespace VaultPaint {

// The palette's secondary text colour (PaintKit::textColor is the primary).
QColor secondary(const QPalette &palette, qreal opacity = 1.0);
QColor red(qreal opacity = 1.0);
QColor green(qreal opacity = 1.0);

// A symbol of our icon set, `side` pixels square, centred in `rect`.
void symbol(QPainter &painter, const QRectF &rect, const QString &name, qreal side, const QColor &color);
// A rounded rectangle (radius `radius`, a capsule when negative) with an
// optional border.
void roundedRect(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill,
                 const QColor &border = Qt::transparent, qreal borderWidth = 0);

// The natural size of a capsule around `text`.
QSizeF capsuleSize(const QString &text, const QFont &font, qreal padX, qreal padY, qreal leadingIcon = 0,
                   qreal iconGap = 0);

}  // namespace VaultPaint
