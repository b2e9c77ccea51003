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

}  // namespace PaintKit
