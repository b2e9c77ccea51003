#include "ui/PaintKit.h"

namespace PaintKit {

QFont pixelFont(qreal size, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(weight);
    return font;
}

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

}  // namespace PaintKit
