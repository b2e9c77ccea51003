#pragma once

#include "editor/model/Annotation.h"

#include <QFont>
#include <QSizeF>
#include <QString>

#include <optional>

class QTextLayout;

// Sizes the box of a text annotation to its text.
namespace TextBoxFitter {

// Changes only `end` of a text annotation (other kinds are left as they
// are): the box starts at `start`, is as wide as the text on one line plus
// padding, at least 32 and at most 80...720 points (the room left to the
// image's right edge, less a 24-point margin), and as tall as the text
// wrapped in that width, at least one line.
void fitTextGeometry(Annotation &annotation, double imageWidth);

// The narrowest wrap width text is measured in: padding larger than the box
// would otherwise leave a width of zero or less.
inline constexpr double kMinWrapWidth = 1.0;

// Lays `layout` out in lines (hard line breaks kept, each line with the
// font's leading; wrapped at word boundaries, or inside a word that alone is
// wider than `wrapWidth`; no wrapping without a width) and returns the size
// of the laid-out text. The layout's text and font must be set. Used for the
// pieces of a TextBoxLayout, with which the fitter measures and the canvas
// draws, so that text fills the box fitted here.
QSizeF layoutText(QTextLayout &layout, std::optional<double> wrapWidth);

// Measures `text` in `font` (from EditorFont::font()) on the 72-DPI
// reference device, as a TextBoxLayout.
QSizeF measureText(const QFont &font, const QString &text, std::optional<double> wrapWidth);

// The text of an annotation with line feeds as Qt's line separators.
QString layoutString(const QString &text);

}  // namespace TextBoxFitter
