/*
 * Draws a shortcut's text on a rounded fill whose colours depend on whether it is listening. The
 * owner sets the text and the listening state; the capsule handles no key presses itself and only
 * reports clicks as a button does.
 */
#include "windows/preferences/ShortcutCapsule.h"

#include "ui/PaintKit.h"
#include "core/Brand.h"
#include "windows/preferences/SettingsStyle.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

ShortcutCapsule::ShortcutCapsule(QString id, QWidget *parent) : QAbstractButton(parent), m_id(std::move(id)) {
    setFont(PaintKit::pixelFont(11, QFont::Normal, PaintKit::FontFamily::monospaced));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ShortcutCapsule::setListening(bool listening) {
    if (m_listening == listening) return;
    m_listening = listening;
    updateGeometry();
    update();
}

QSize ShortcutCapsule::sizeHint() const {
    const QFontMetrics metrics(font());
    // Allows 8 pixels on either side of the text, but never less than 84 in all: a 60 pixel text
    // gives 84, a 100 pixel one 116.
    return {qMax(84, metrics.horizontalAdvance(text()) + 16), metrics.height() + 8};
}

void ShortcutCapsule::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    QColor fill;
    QColor text;
    if (m_listening) {
        fill = Brand::accent();
        fill.setAlphaF(0.15f);
        text = Brand::accentOnSurface(palette());
    } else {
        fill = PaintKit::textColor(palette(), 0.06);
        text = SettingsStyle::secondary(palette());
    }
    painter.fillPath(path, fill);
    // While listening, the accent tint takes the place of the focus outline.
    if (hasFocus() && !m_listening) {
        painter.setPen(QPen(Brand::accent(), 1));
        painter.drawPath(path);
    }
    // Replaces the outline's accent pen, which would otherwise colour the text.
    painter.setPen(text);
    painter.setFont(font());
    // The local colour named text hides the method, hence this->.
    painter.drawText(rect(), Qt::AlignCenter, this->text());
}
