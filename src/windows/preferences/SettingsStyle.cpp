#include "windows/preferences/SettingsStyle.h"

#include "ui/SymbolIcon.h"

#include <QFontDatabase>
#include <QLabel>
#include <QWidget>

namespace SettingsStyle {

QColor primary(const QPalette &palette, qreal opacity) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(float(opacity));
    return color;
}

QColor secondary(const QPalette &palette) {
    return primary(palette, 0.55);
}

QFont font(qreal pixelSize, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

QFont monospaced(qreal pixelSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    return font;
}

void setTextColor(QWidget *widget, const QColor &color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    setTextColor(label, color);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPixmap symbol(const QString &name, int side, const QColor &color, const QWidget *forWidget) {
    const qreal ratio = forWidget ? forWidget->devicePixelRatioF() : 1.0;
    return SymbolIcon::pixmap(name, side, color, ratio);
}

}  // namespace SettingsStyle
