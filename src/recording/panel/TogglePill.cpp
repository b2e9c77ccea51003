/*
 * A button that keeps no on/off state of its own: a click writes the inverse of the bound value,
 * and painting reads it back. A change made elsewhere therefore shows at the next repaint.
 */
#include "recording/panel/TogglePill.h"

#include "ui/PaintKit.h"
#include "ui/RoundedShape.h"
#include "recording/panel/RecorderUI.h"

#include <QPainter>

TogglePill::TogglePill(Binding<bool> isOn, QString onLabel, QString offLabel, QColor tint, QWidget *parent)
    : QAbstractButton(parent),
      m_isOn(std::move(isOn)),
      m_onLabel(std::move(onLabel)),
      m_offLabel(std::move(offLabel)),
      m_tint(std::move(tint)) {
    setFixedSize(34, 20);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // Connected in the constructor, so it runs ahead of slots connected to clicked later, which
    // find the new value written.
    connect(this, &QAbstractButton::clicked, this, [this] {
        m_isOn.set(!m_isOn.get());
        update();
    });
}

void TogglePill::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isOn();
    const QRectF box(rect());
    painter.fillPath(roundedShape(box, box.height() / 2), on ? m_tint : PaintKit::textColor(palette(), 0.10));
    painter.setFont(PaintKit::pixelFont(font(), 11, QFont::Bold));
    painter.setPen(on ? QColor(Qt::white) : PaintKit::textColor(palette(), 0.60));
    painter.drawText(rect(), Qt::AlignCenter, currentLabel());
}
