/*
 * Draws one selectable colour disc and limits its clicks to a circle. Selection and hover amount
 * decide together the disc's scale and its ring, selection winning over hover.
 */
#include "editor/window/ColorSwatch.h"

#include "editor/window/EditorUI.h"

#include <QPainter>

ColorSwatch::ColorSwatch(const QColor &color, bool selected, QWidget *parent)
    : ChromeButton(parent), m_color(color), m_selected(selected) {
    setFixedSize(26, 26);
    setAccessibleName(color.name());
}

void ColorSwatch::setSelected(bool selected) {
    if (selected == m_selected) return;
    m_selected = selected;
    update();
}

double ColorSwatch::drawScale() const {
    return m_selected ? 1.0 : 1.0 + 0.08 * hoverAmount();
}

double ColorSwatch::outlineOpacity(const QColor &color) {
    // The comparison includes alpha, so a translucent white gets 0.15.
    return color.rgba() == QColor(Qt::white).rgba() ? 0.4 : 0.15;
}

bool ColorSwatch::hitButton(const QPoint &pos) const {
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    // Only the circle of radius 13 takes clicks: the corner (0, 0) lies at squared distance 338,
    // beyond 169.
    return d.x() * d.x() + d.y() * d.y() <= 13.0 * 13.0;
}

void ColorSwatch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    p.translate(c);
    // Scaling after the move to the centre grows the disc evenly around it, from radius 10 to
    // 10.8.
    p.scale(drawScale(), drawScale());
    p.setBrush(m_color);
    p.setPen(QPen(EditorUI::white(outlineOpacity(m_color)), 1));
    p.drawEllipse(QPointF(0, 0), 10, 10);
    p.setBrush(Qt::NoBrush);
    if (m_selected) {
        p.setPen(QPen(Qt::white, 2));
        p.drawEllipse(QPointF(0, 0), 12, 12);
    } else if (hoverAmount() > 0) {
        p.setPen(QPen(EditorUI::white(0.45 * hoverAmount()), 1.5));
        p.drawEllipse(QPointF(0, 0), 12, 12);
    }
}
