#pragma once

#include "core/Brand.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QRectF>
#include <QString>

// Drawing helpers shared by the vault window's painted widgets and its list
// delegate: sizes are in device-independent pixels.
namespace VaultPaint {

QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal, bool monospacedDigits = false);
// The palette's text colour ("primary") and its secondary form.
QColor primary(const QPalette &palette, qreal opacity = 1.0);
QColor secondary(const QPalette &palette, qreal opacity = 1.0);
QColor withAlpha(QColor color, qreal opacity);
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
