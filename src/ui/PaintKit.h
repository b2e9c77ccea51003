#pragma once

#include <QColor>
#include <QFont>

// Small drawing helpers that windows share.
namespace PaintKit {

// The application font at `size` pixels (at least 1) and `weight`.
QFont pixelFont(qreal size, QFont::Weight weight);

// `color` with its alpha set to `alpha` (0…1).
QColor withAlpha(QColor color, qreal alpha);

}  // namespace PaintKit
