#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

// The drawing helpers every window shares: type at a size in
// device-independent pixels, so windows keep their proportions whatever the
// desktop's font size, and colours taken from the palette, so they follow a
// light or dark theme.
namespace PaintKit {

enum class FontFamily {
    application,  // the application's (the desktop's) UI font
    monospaced,   // the desktop's fixed-width font
};

// A font of `family` at `size` pixels (at least 1) and `weight`.
QFont pixelFont(qreal size, QFont::Weight weight = QFont::Normal, FontFamily family = FontFamily::application);
// `base` (its family and features; the fixed-width font for `monospaced`)
// at `size` pixels and `weight`.
QFont pixelFont(const QFont &base, qreal size, QFont::Weight weight, FontFamily family = FontFamily::application);

// `color` with its alpha set to `alpha` (0…1).
QColor withAlpha(QColor color, qreal alpha);
// `color` with its alpha multiplied by `opacity` (0…1).
QColor faded(QColor color, qreal opacity);
// The palette's text colour at `opacity`.
QColor textColor(const QPalette &palette, qreal opacity = 1.0);
// Sets the text colours of `widget`'s palette (window, field and button text).
void setTextColor(QWidget *widget, const QColor &color);

// Readable text. WCAG's contrast: (L1 + 0.05) / (L2 + 0.05) of the relative
// luminances, 1 to 21; body text wants 4.5 ("AA").
constexpr qreal kReadableContrast = 4.5;
// `over` drawn on the opaque `below` (`over`'s alpha blended in).
QColor composited(const QColor &over, const QColor &below);
// The relative luminance of an opaque colour, 0…1.
qreal relativeLuminance(const QColor &color);
// The contrast of `text` (blended over `background`) on `background`.
qreal contrastRatio(const QColor &text, const QColor &background);
// `wanted` as text on `background`: itself when it reads well enough,
// otherwise the same hue made lighter (on a dark background) or darker (on a
// light one), just far enough to reach `minimum`. Opaque.
QColor readableOn(const QColor &wanted, const QColor &background, qreal minimum = kReadableContrast);
// The text of an action that destroys or signs out (a red), readable on the
// palette's buttons and window.
QColor destructiveText(const QPalette &palette);

}  // namespace PaintKit
