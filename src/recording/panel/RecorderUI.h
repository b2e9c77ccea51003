#pragma once

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPalette>
#include <QRectF>

// The recorder's palette, shared by the set-up panel, its controls and the
// recording bar, and the few drawing helpers they have in common. All
// colours are opaque sRGB.
namespace RecorderUI {

QColor brand();  // Brand::accent
QLinearGradient brandGradient(const QRectF &rect);
QColor red();     // (1.0, 0.22, 0.22)
QColor purple();  // (0.55, 0.25, 0.95)
QColor green();   // (0.10, 0.65, 0.45)
QColor orange();  // (0.92, 0.42, 0.10)
QColor cyan();    // (0.0, 0.60, 0.90)

// The desktop's standard red and orange, which the recording bar uses.
QColor systemRed();
QColor systemOrange();

// The palette's text colour at an opacity ("primary"), and the secondary
// label colour.
QColor primary(const QPalette &palette, double opacity = 1.0);
QColor secondary(const QPalette &palette);

// The system font at `pixels` (design points are device-independent
// pixels) and a weight; `monospaced` for digits that must not dance.
QFont font(const QFont &base, double pixels, QFont::Weight weight, bool monospaced = false);

// A rounded rectangle; the design's continuous corners, drawn as arcs.
QPainterPath rounded(const QRectF &rect, qreal radius);

}  // namespace RecorderUI
