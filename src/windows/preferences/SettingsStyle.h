#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

// The preferences window's type sizes and colours. Sizes are given in
// device-independent pixels, so the window has the same proportions
// whatever the desktop's font size; colours are the palette's text colour
// at an opacity, so they follow a light or dark theme.
namespace SettingsStyle {

// Secondary text: the text colour at 0.6 (4.5:1 or better on the cards of
// a light and a dark theme).
QColor secondary(const QPalette &palette);

// A label in `font` and `color` (a secondary label when not given).
QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);

// A symbol of our icon set tinted in `color`, `side` pixels square.
QPixmap symbol(const QString &name, int side, const QColor &color, const QWidget *forWidget);

}  // namespace SettingsStyle
