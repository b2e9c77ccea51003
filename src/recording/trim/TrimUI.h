#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QRectF>
#include <QString>

// The trim window's colours and the texts it formats.
namespace TrimUI {

// Destructive actions: sRGB (1.0, 0.28, 0.28).
QColor red();

// "m:ss.hh": minutes (not wrapped into hours), seconds and hundredths,
// the hundredths cut, not rounded; "0:00.00" for negative, infinite or NaN.
QString timecode(double seconds);
// The header's total length "m:ss" from whole seconds; "0:00" when unknown.
QString totalLength(double seconds);
// "1×", "2×", "1.5×", "0.5×".
QString rateText(float rate);
// "Trimming… 42%": the whole percent, cut.
QString exportText(float progress);

}  // namespace TrimUI
