/*
 * Paints twelve fading spokes and advances them from a timer that runs only between showEvent and
 * hideEvent, so a hidden spinner causes no wake-ups.
 */
#include "vault-window/VaultSpinner.h"

#include <QPainter>
#include <QTimerEvent>

VaultSpinner::VaultSpinner(int side, QWidget *parent) : QWidget(parent) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VaultSpinner::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // An id of 0 means no timer is running, so a repeated show event does not start a second one.
    if (!m_timer) m_timer = startTimer(80);
}

void VaultSpinner::hideEvent(QHideEvent *event) {
    if (m_timer) killTimer(m_timer);
    m_timer = 0;
    QWidget::hideEvent(event);
}

void VaultSpinner::timerEvent(QTimerEvent *event) {
    if (event->timerId() != m_timer) return QWidget::timerEvent(event);
    m_step = (m_step + 1) % 12;
    update();
}

void VaultSpinner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
    const qreal side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(base, std::max(1.5, side / 10));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < 12; ++i) {
        QColor spoke = base;
        // The spoke at m_step is the faintest and the one before it is opaque: with m_step 3,
        // spoke 3 gets 0.15, and spoke 2, at (2 - 3 + 12) % 12 = 11, gets 1.0.
        spoke.setAlphaF(float(0.15 + 0.85 * ((i - m_step + 12) % 12) / 11.0));
        pen.setColor(spoke);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -side * 0.26), QPointF(0, -side * 0.44));
        painter.rotate(30);
    }
}
