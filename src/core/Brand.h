#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QPalette>
#include <QRectF>

// The shared palette: accent colours, the accent gradient and the neutral
// surface tints used by every window, card and the annotation canvas.
namespace Brand {

// Which variant of the appearance-dependent colours to use.
enum class Appearance { light, dark };

// Dark when the palette's window colour is darker than its text colour (the
// way desktop themes express a dark appearance); light in every other case.
Appearance appearanceOf(const QPalette &palette);

QColor accent();      // sRGB (0.16, 0.34, 0.94)
QColor accentSoft();  // sRGB (0.28, 0.48, 1.0)
// From `accentSoft` at the top-left corner of `rect` to `accent` at the bottom-right.
QLinearGradient gradient(const QRectF &rect);

QColor accentOnSurface(Appearance appearance);
QColor link(Appearance appearance);
// Convenience: the variant for a palette, asked again at each paint so a theme
// change shows without rebuilding the view.
inline QColor accentOnSurface(const QPalette &palette) {
    return accentOnSurface(appearanceOf(palette));
}
inline QColor link(const QPalette &palette) {
    return link(appearanceOf(palette));
}

namespace Surface {
// The palette's text (primary) colour at a low opacity, so the tints follow the theme.
QColor raised(const QPalette &palette);    // 0.06
QColor sunken(const QPalette &palette);    // 0.05
QColor hairline(const QPalette &palette);  // 0.08
QColor hover(const QPalette &palette);     // 0.08
}  // namespace Surface

}  // namespace Brand
