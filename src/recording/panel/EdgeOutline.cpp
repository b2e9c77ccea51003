/*
 * Strokes a rounded edge over its parent while letting mouse events through to what lies beneath.
 */
#include "recording/panel/EdgeOutline.h"

#include "ui/RoundedShape.h"
#include "recording/panel/RecorderUI.h"

#include <QPainter>

EdgeOutline::EdgeOutline(QWidget *parent, qreal cornerRadius, PenFor pen)
    : QWidget(parent), m_cornerRadius(cornerRadius), m_pen(std::move(pen)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void EdgeOutline::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen pen = m_pen(*this);
    // Half the pen's width keeps the whole stroke inside the widget, where it would otherwise be
    // clipped.
    const qreal inset = pen.widthF() / 2;
    painter.strokePath(roundedShape(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_cornerRadius), pen);
}
