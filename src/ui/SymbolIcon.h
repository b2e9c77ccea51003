#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

// Our own SVG icons (resources/icons/<symbol name>.svg, drawn black on
// transparent) rendered at a size and tinted with one colour, sharp at the
// screen's pixel ratio. Renders are cached; main thread only.
namespace SymbolIcon {

// The resource path of a symbol's icon.
QString resourcePath(const QString &symbol);
// True when the icon exists.
bool exists(const QString &symbol);
// The icon `side` points square in `color`; a null pixmap for an unknown symbol.
QPixmap pixmap(const QString &symbol, int side, const QColor &color, qreal devicePixelRatio);

}  // namespace SymbolIcon
