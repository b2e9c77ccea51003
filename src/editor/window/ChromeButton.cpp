/*
 * Turns pointer enter and leave events into a hover amount that fades. setHovering() restarts the
 * animation, and each new value is stored and schedules a repaint, in which subclasses can read
 * it.
 */
#include "editor/window/ChromeButton.h"

#include "editor/window/EditorUI.h"

#include <QEnterEvent>
#include <QVariantAnimation>

ChromeButton::ChromeButton(QWidget *parent) : QAbstractButton(parent), m_fade(new QVariantAnimation(this)) {
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);  // keys belong to the canvas and the editor's shortcuts
    setAttribute(Qt::WA_Hover);
    m_fade->setDuration(int(EditorUI::kHoverFade.count()));
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_amount = value.toDouble();
        update();
    });
}

void ChromeButton::setHovering(bool hovering) {
    if (hovering == m_hovering) return;
    m_hovering = hovering;
    m_fade->stop();
    // Starting from the current amount avoids a jump when the pointer turns back: leaving at 0.6
    // fades from 0.6 to 0, not from 1.
    m_fade->setStartValue(m_amount);
    m_fade->setEndValue(hovering ? 1.0 : 0.0);
    m_fade->start();
}

void ChromeButton::enterEvent(QEnterEvent *event) {
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void ChromeButton::leaveEvent(QEvent *event) {
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}
