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

QColor red();     // (1.0, 0.22, 0.22)
QColor purple();  // (0.55, 0.25, 0.95)
QColor green();   // (0.10, 0.65, 0.45)
QColor orange();  // (0.92, 0.42, 0.10)
QColor cyan();    // (0.0, 0.60, 0.90)

// The desktop's standard red and orange, which the recording bar uses.
QColor systemRed();
QColor systemOrange();

// The secondary label colour (PaintKit::textColor gives the primary one).
QColor secondary(const QPalette &palette);

}  // namespace RecorderUI
