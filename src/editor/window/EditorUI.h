#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QRectF>

#include <chrono>

// The editor window's dark chrome: its named colours, the eight swatch
// colours of the style controls and the one hover animation every chrome
// control shares.
namespace EditorUI {

QColor backdrop();   // behind everything
QColor panel();      // the style bar, used at 0.96
QColor inspector();  // the properties inspector
QColor canvasMat();  // the light mat behind the image
QColor chrome();     // bars, rail and panels
QColor hairline();   // white at 0.08
// Red, orange, yellow, green, blue, purple, white, black.
const QList<QColor> &palette();
// White at `opacity`.
QColor white(double opacity);

// Hover changes fade with an ease-out curve over this time.
inline constexpr std::chrono::milliseconds kHoverFade{120};

}  // namespace EditorUI
