/*
 * Paints a square button whose fill and symbol both brighten with the hover amount and stay at
 * fixed dim values while it is disabled.
 */
#include "editor/window/ChromeIconButton.h"

#include "ui/SymbolIcon.h"
#include "editor/window/EditorUI.h"

#include <QPainter>

ChromeIconButton::ChromeIconButton(const QString &icon, const QString &tip, QWidget *parent)
    : ChromeButton(parent), m_icon(icon) {
    setToolTip(tip);
    // The button has no text, so the tip also serves as its name for assistive tools.
    setAccessibleName(tip);
    setFixedSize(30, 30);
}

void ChromeIconButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    // A disabled button ignores the pointer: faint fill and a dim symbol.
    const double hover = enabled ? hoverAmount() : 0.0;
    p.setPen(Qt::NoPen);
    p.setBrush(EditorUI::white(0.06 + (0.14 - 0.06) * hover));
    p.drawRoundedRect(QRectF(rect()), 7, 7);
    // At a hover of 0.5 the symbol has 0.82 + 0.18 * 0.5 = 0.91 and the fill 0.10; disabled, they
    // stay at 0.25 and 0.06.
    const double alpha = enabled ? 0.82 + (1.0 - 0.82) * hover : 0.25;
    const int side = 16;
    const QPixmap icon = SymbolIcon::pixmap(m_icon, side, EditorUI::white(alpha), devicePixelRatioF());
    p.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0), icon);
}
