/*
 * Tracks the pointer and prepares the painter, then leaves the drawing to the subclass's
 * paintButton. Enter and leave only set a flag and ask for a repaint. The growth happens in the
 * painter's transform, so subclasses draw into the same resting rectangle either way.
 */
#include "vault-window/VaultHoverButton.h"

#include <QPainter>
#include <QPainterPath>

VaultHoverButton::VaultHoverButton(QWidget *parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void VaultHoverButton::enterEvent(QEnterEvent *event) {
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void VaultHoverButton::leaveEvent(QEvent *event) {
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void VaultHoverButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With a hover scale the widget is the grown size and the button rests
    // inside it; hovered, it grows about its centre over a soft shadow.
    const QRectF area = rect();
    // At a scale of 1.25, a widget 100 wide has a resting button 80 wide, which grows back to
    // exactly 100 and is not clipped.
    const qreal s = 1.0 / m_hoverScale;
    const QRectF resting(area.center().x() - area.width() * s / 2, area.center().y() - area.height() * s / 2,
                         area.width() * s, area.height() * s);
    // The shadow is drawn before the transform, so it keeps the resting size; save and restore
    // keep its pen and brush out of paintButton.
    if (m_hovering && m_hoverScale > 1.0 && isEnabled()) {
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 26));
        painter.drawRoundedRect(resting.translated(0, 2), 7, 7);
        painter.restore();
        // Moving the centre to the origin and back makes the scaling grow evenly on each side.
        painter.translate(area.center());
        painter.scale(m_hoverScale, m_hoverScale);
        painter.translate(-area.center());
    }
    paintButton(painter, resting);
}
