/*
 * Makes fonts sized in pixels and does the colour arithmetic for text. readableOn() builds on the
 * other helpers: it flattens the wanted colour with composited(), measures it with
 * contrastRatio(), which compares two relative luminances, and returns the first mix towards white
 * or black that passes. destructiveText() sends a fixed red through it for one background after
 * another. Only setTextColor() changes an object it is given.
 */
#include "ui/PaintKit.h"

#include <QFontDatabase>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace PaintKit {

QFont pixelFont(qreal size, QFont::Weight weight, FontFamily family) {
    return pixelFont(QFont(), size, weight, family);
}

QFont pixelFont(const QFont &base, qreal size, QFont::Weight weight, FontFamily family) {
    QFont font = family == FontFamily::monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : base;
    // Qt refuses pixel sizes of 0 or less, so a size of 0.4, which rounds to 0, becomes 1.
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(weight);
    return font;
}

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

QColor faded(QColor color, qreal opacity) {
    // The colour's own alpha counts as a factor: 0.5 faded by 0.4 gives 0.2.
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

QColor composited(const QColor &over, const QColor &below) {
    const qreal a = over.alphaF();
    return QColor::fromRgbF(float(over.redF() * a + below.redF() * (1 - a)),
                            float(over.greenF() * a + below.greenF() * (1 - a)),
                            float(over.blueF() * a + below.blueF() * (1 - a)));
}

qreal relativeLuminance(const QColor &color) {
    // Undoes the sRGB transfer curve, because the weights below apply to linear light.
    const auto linear = [](qreal c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

qreal contrastRatio(const QColor &text, const QColor &background) {
    const QColor below = withAlpha(background, 1.0);
    const qreal a = relativeLuminance(composited(text, below));
    const qreal b = relativeLuminance(below);
    // The lighter of the two goes on top, so the order of text and background doesn't matter:
    // white on black gives 1.05 / 0.05 = 21 either way.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableOn(const QColor &wanted, const QColor &background, qreal minimum) {
    const QColor below = withAlpha(background, 1.0);
    QColor colour = composited(wanted, below);
    if (contrastRatio(colour, below) >= minimum) return colour;
    // Towards white on a dark background, towards black on a light one:
    // mix in steps until it reads, keeping the hue.
    const bool darkBelow = relativeLuminance(below) < 0.18;
    // Split at 0.18, the chosen end reaches the default 4.5: white on anything darker gives more
    // than 1.05 / 0.23 = 4.56, black on the rest at least 0.23 / 0.05 = 4.6.
    const QColor end = darkBelow ? QColor(Qt::white) : QColor(Qt::black);
    const QColor start = colour;
    for (int step = 1; step <= 40; ++step) {
        const qreal t = step / 40.0;
        colour = QColor::fromRgbF(float(start.redF() + (end.redF() - start.redF()) * t),
                                  float(start.greenF() + (end.greenF() - start.greenF()) * t),
                                  float(start.blueF() + (end.blueF() - start.blueF()) * t));
        if (contrastRatio(colour, below) >= minimum) return colour;
    }
    // Reached when `minimum` is higher than even pure white or black can give on this background.
    return end;
}

QColor destructiveText(const QPalette &palette) {
    // Readable on the button face (which styles shade up to a third lighter
    // or darker than the palette's button colour) and on the window behind a
    // flat button.
    const QColor button = palette.color(QPalette::Button);
    const bool dark = relativeLuminance(button) < 0.18;
    QColor colour(220, 50, 45);
    // Each pass starts from the colour the last one returned, and leaves it alone where it already
    // reads.
    for (const QColor &below :
         {button, dark ? button.lighter(135) : button.darker(115), palette.color(QPalette::Window)})
        colour = readableOn(colour, below);
    return colour;
}

}  // namespace PaintKit
