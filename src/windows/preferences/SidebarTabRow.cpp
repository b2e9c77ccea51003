/*
 * Paints one selectable row of the preferences sidebar from its tab's title, tint and symbol.
 * setSelected and focusInEvent record state, and paintEvent reads it. The parts are drawn from
 * back to front: highlight, tile, symbol, title, focus ring.
 */
#include "windows/preferences/SidebarTabRow.h"

#include "ui/PaintKit.h"
#include "windows/preferences/SettingsStyle.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

SidebarTabRow::SidebarTabRow(SettingsTab tab, QWidget *parent) : QAbstractButton(parent), m_tab(tab) {
    setText(settingsTabTitle(tab));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(settingsTabTitle(tab));
}

void SidebarTabRow::setSelected(bool selected) {
    if (m_selected == selected) return;
    m_selected = selected;
    update();
}

QSize SidebarTabRow::sizeHint() const {
    return {164, 26 + 14};
}

void SidebarTabRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        QPainterPath highlight;
        highlight.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(highlight, PaintKit::textColor(palette(), 0.08));
    }
    const QColor tint = settingsTabTint(m_tab);
    // At the hinted height of 40 the tile starts at y = (40 - 26) / 2 = 7; other heights keep it
    // centred too.
    const QRectF tile(10, (height() - 26) / 2.0, 26, 26);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 7, 7);
    QColor fill = tint;
    if (!m_selected) fill.setAlphaF(0.15f);
    painter.fillPath(tilePath, fill);
    const QPixmap symbol =
        SettingsStyle::symbol(settingsTabSymbol(m_tab), 13, m_selected ? QColor(Qt::white) : tint, this);
    // The symbol is requested at 13, so half of that, 6.5, comes off the tile's centre.
    painter.drawPixmap(QPointF(tile.center().x() - 6.5, tile.center().y() - 6.5), symbol);
    painter.setFont(PaintKit::pixelFont(13, m_selected ? QFont::DemiBold : QFont::Normal));
    painter.setPen(PaintKit::textColor(palette()));
    painter.drawText(QRectF(tile.right() + 10, 0, width() - tile.right() - 20, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus() && m_keyboardFocus) {
        painter.setPen(QPen(settingsTabTint(m_tab), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the 1-pixel line wholly inside the row instead of half
        // clipped at its edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
}

void SidebarTabRow::focusInEvent(QFocusEvent *event) {
    // Focus for another reason, such as the window becoming active, clears the flag.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}
