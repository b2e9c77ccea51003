/*
 * Paints a text-only button of fixed size, its label centred on a faint rounded rectangle. It
 * derives from QAbstractButton directly, and its painting does not depend on the pointer.
 */
#include "editor/window/ChromeTextButton.h"

#include "ui/PaintKit.h"
#include "editor/window/EditorUI.h"

#include <QPainter>

ChromeTextButton::ChromeTextButton(const QSize &size, int pixelSize, QFont::Weight weight, double textOpacity,
                                   QWidget *parent)
    : QAbstractButton(parent), m_textOpacity(textOpacity) {
    setFixedSize(size);
    // A click leaves keyboard focus with the widget that has it.
    setFocusPolicy(Qt::NoFocus);
    QFont f = PaintKit::pixelFont(pixelSize, weight, PaintKit::FontFamily::monospaced);
    setFont(f);
}

void ChromeTextButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(EditorUI::white(0.08));
    p.drawRoundedRect(QRectF(rect()), 7, 7);
    // Text is drawn with the pen, which was switched off for the borderless fill.
    p.setPen(EditorUI::white(m_textOpacity));
    p.drawText(rect(), Qt::AlignCenter, text());
}
