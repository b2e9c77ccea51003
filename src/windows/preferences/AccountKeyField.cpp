/*
 * Shows a key as a single line on a rounded background, cut in the middle to fit. The whole text
 * is kept in m_full, and each resize cuts it afresh from there.
 */
#include "windows/preferences/AccountKeyField.h"

#include "ui/PaintKit.h"

#include <QPainter>

AccountKeyField::AccountKeyField(QWidget *parent) : QLabel(parent) {
    setFont(PaintKit::pixelFont(12, QFont::Normal, PaintKit::FontFamily::monospaced));
    setContentsMargins(10, 7, 10, 7);
    setTextInteractionFlags(Qt::NoTextInteraction);
    // Ignoring the width hint keeps a long key from widening the layout around it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void AccountKeyField::setKey(const QString &text) {
    m_full = text;
    // The 20 is the left and right margins of 10 each; a field narrower than 60 still cuts to 40.
    QLabel::setText(fontMetrics().elidedText(text, Qt::ElideMiddle, qMax(40, width() - 20)));
}

void AccountKeyField::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    setKey(m_full);
}

void AccountKeyField::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PaintKit::textColor(palette(), 0.05));
    painter.drawRoundedRect(QRectF(rect()), 7, 7);
    // Ended before QLabel paints its text over the background with a painter of its own.
    painter.end();
    QLabel::paintEvent(event);
}
