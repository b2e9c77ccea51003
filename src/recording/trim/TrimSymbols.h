#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// The trim window's symbols, drawn as vector shapes: "play.fill",
// "pause.fill", "scissors", "trash", "xmark", "checkmark.circle.fill",
// "repeat", "minus", "plus", "hand.point.up.left.fill". An unknown name
// draws nothing.
namespace TrimSymbols {
void paint(QPainter &p, const QString &name, const QRectF &box, const QColor &color);
QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 1);
}  // namespace TrimSymbols
