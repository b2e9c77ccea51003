#include "recording/panel/RecorderUI.h"

#include "core/Brand.h"
#include "ui/RoundedShape.h"

#include <QFontDatabase>

#include <algorithm>

namespace RecorderUI {

QColor brand() {
    return Brand::accent();
}

QLinearGradient brandGradient(const QRectF &rect) {
    return Brand::gradient(rect);
}

QColor red() {
    return QColor::fromRgbF(1.0f, 0.22f, 0.22f);
}

QColor purple() {
    return QColor::fromRgbF(0.55f, 0.25f, 0.95f);
}

QColor green() {
    return QColor::fromRgbF(0.10f, 0.65f, 0.45f);
}

QColor orange() {
    return QColor::fromRgbF(0.92f, 0.42f, 0.10f);
}

QColor cyan() {
    return QColor::fromRgbF(0.0f, 0.60f, 0.90f);
}

QColor systemRed() {
    return QColor::fromRgbF(1.0f, 0.23f, 0.19f);
}

QColor systemOrange() {
    return QColor::fromRgbF(1.0f, 0.58f, 0.0f);
}

QColor primary(const QPalette &palette, double opacity) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QColor secondary(const QPalette &palette) {
    return primary(palette, 0.55);
}

QFont font(const QFont &base, double pixels, QFont::Weight weight, bool monospaced) {
    QFont f = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : base;
    f.setPixelSize(std::max(1, int(pixels + 0.5)));
    f.setWeight(weight);
    return f;
}

QPainterPath rounded(const QRectF &rect, qreal radius) {
    return roundedShape(rect, radius);
}

}  // namespace RecorderUI
