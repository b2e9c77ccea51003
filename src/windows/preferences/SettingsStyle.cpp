/*
 * Small helpers that turn a palette, font or symbol name into the colours, labels and pixmaps the
 * preferences widgets draw with.
 */
#include "windows/preferences/SettingsStyle.h"

#include "ui/PaintKit.h"
#include "ui/SymbolIcon.h"

#include <QLabel>
#include <QWidget>

namespace SettingsStyle {

QColor secondary(const QPalette &palette) {
    return PaintKit::textColor(palette, 0.6);
}

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    PaintKit::setTextColor(label, color);
    // Keeps QLabel from detecting rich text: markup in a string shows as typed.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPixmap symbol(const QString &name, int side, const QColor &color, const QWidget *forWidget) {
    // Without a widget to ask, the pixmap is requested at ratio 1.
    const qreal ratio = forWidget ? forWidget->devicePixelRatioF() : 1.0;
    return SymbolIcon::pixmap(name, side, color, ratio);
}

}  // namespace SettingsStyle
