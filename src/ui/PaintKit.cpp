#include "ui/PaintKit.h"

#include <QFontDatabase>
#include <QWidget>

namespace PaintKit {

QFont pixelFont(qreal size, QFont::Weight weight, FontFamily family) {
    return pixelFont(QFont(), size, weight, family);
}

QFont pixelFont(const QFont &base, qreal size, QFont::Weight weight, FontFamily family) {
    QFont font = family == FontFamily::monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : base;
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(weight);
    return font;
}

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

QColor faded(QColor color, qreal opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor textColor(const QPalette &palette, qreal opacity) {
    return faded(palette.color(QPalette::WindowText), opacity);
}

void setTextColor(QWidget *widget, const QColor &color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

}  // namespace PaintKit
