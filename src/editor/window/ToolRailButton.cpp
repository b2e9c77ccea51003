/*
 * Paints a tool button from its icon, its label and two pieces of state: the current flag and an
 * optional label colour. The setters only store and ask for a repaint; paintEvent derives the
 * background and a single tint for both symbol and text.
 */
#include "editor/window/ToolRailButton.h"

#include "ui/PaintKit.h"
#include "core/Brand.h"
#include "ui/SymbolIcon.h"
#include "editor/window/EditorUI.h"

#include <QPainter>

#include <algorithm>

ToolRailButton::ToolRailButton(const QString &icon, const QString &label, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon) {
    setText(label);
    setAccessibleName(label);
    // A click on a tool leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(64, 44);
    QFont f = PaintKit::pixelFont(font(), 9, QFont::Medium);
    setFont(f);
}

void ToolRailButton::setCurrent(bool current) {
    if (current == m_current) return;
    m_current = current;
    update();
}

void ToolRailButton::setLabelColor(const QColor &color) {
    m_labelColor = color;
    update();
}

void ToolRailButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    // A valid label colour suppresses the gradient even while the button is current.
    if (m_current && !m_labelColor.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Brand::gradient(r));
        p.drawRoundedRect(r, 9, 9);
    }
    const QColor color = m_labelColor.isValid() ? m_labelColor : EditorUI::white(m_current ? 1.0 : 0.6);
    constexpr int kIcon = 16;
    // Symbol and label stacked 3 points apart, centred as one.
    const int labelHeight = QFontMetrics(font()).height();
    // With a label 11 high the stack is 16 + 3 + 11 = 30, so in the 44-high button it starts at 7
    // and the label at 26.
    const double top = (height() - (kIcon + 3 + labelHeight)) / 2.0;
    p.drawPixmap(QPointF((width() - kIcon) / 2.0, top), SymbolIcon::pixmap(m_icon, kIcon, color, devicePixelRatioF()));
    QFont f = font();
    // The label gets 60 of the 64 points. When its text is wider, the font drops from 9 to
    // int(7.2) = 7 pixels, while the rectangle keeps the full font's height.
    const QRectF labelRect(2, top + kIcon + 3, width() - 4, labelHeight);
    // One line, shrinking to 0.8 of its size when it does not fit.
    if (QFontMetricsF(f).horizontalAdvance(text()) > labelRect.width()) f.setPixelSize(std::max(1, int(9 * 0.8)));
    p.setFont(f);
    p.setPen(color);
    p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop, text());
}
