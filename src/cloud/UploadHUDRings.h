#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The HUD's status icons, painted into a square: a progress ring, a spinner
// (a quarter arc at an angle) and a result glyph (a white symbol on a filled
// circle).
namespace UploadHUDRings {

inline constexpr qreal kLineWidth = 2.5;
// A ring never shows less than this fraction, so 0 % still shows an arc.
inline constexpr double kMinimumArc = 0.04;

// The fraction of the circle the arc covers for `progress`.
double arcFraction(double progress);

void paintProgressRing(QPainter &painter, const QRectF &box, double progress, const QColor &tint, const QColor &track);
// `degrees`: the spinner's turn, clockwise from the top.
void paintSpinnerRing(QPainter &painter, const QRectF &box, qreal degrees, const QColor &tint, const QColor &track);
void paintGlyph(QPainter &painter, const QRectF &box, const QString &symbol, const QColor &tint);

}  // namespace UploadHUDRings
