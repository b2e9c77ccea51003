#include "recording/trim/TrimButton.h"

#include "ui/PaintKit.h"
#include "core/Brand.h"
#include "recording/trim/TrimSymbols.h"
#include "recording/trim/TrimUI.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

TrimButton::TrimButton(QWidget *parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void TrimButton::setLook(const Look &look) {
    m_look = look;
    if (!look.fixedSize.isEmpty()) setFixedSize(look.fixedSize);
    updateGeometry();
    update();
}

QFont TrimButton::textFont() const {
    return PaintKit::pixelFont(
        font(), m_look.fontSize, m_look.weight,
        m_look.monospaced ? PaintKit::FontFamily::monospaced : PaintKit::FontFamily::application);
}

QSize TrimButton::sizeHint() const {
    if (!m_look.fixedSize.isEmpty()) return m_look.fixedSize;
    const QFontMetrics metrics(textFont());
    int width = metrics.horizontalAdvance(text());
    if (!m_look.symbol.isEmpty()) width += m_look.symbolSize + (text().isEmpty() ? 0 : m_look.spacing);
    return {width + 2 * m_look.horizontalInset, m_look.height};
}

void TrimButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    QPainterPath shape;
    switch (m_look.shape) {
        case Shape::circle:
            shape.addEllipse(box);
            break;
        case Shape::capsule:
            shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
            break;
        case Shape::rounded:
            shape.addRoundedRect(box, m_look.radius, m_look.radius);
            break;
        case Shape::none:
            break;
    }
    if (m_look.shape != Shape::none) {
        if (m_look.gradient) {
            p.fillPath(shape, Brand::gradient(box));
            if (isDown()) p.fillPath(shape, QColor(0, 0, 0, 40));
        } else {
            p.fillPath(shape, isDown() ? m_look.pressedFill : m_look.fill);
        }
    }
    if (!isEnabled()) p.setOpacity(0.45);

    const QFont f = textFont();
    const QFontMetrics metrics(f);
    p.setFont(f);
    p.setPen(m_look.textColor);
    if (!m_look.title.isEmpty()) {
        QFont titleFont = PaintKit::pixelFont(font(), 9, QFont::Bold);
        const QFontMetrics titleMetrics(titleFont);
        const int total = titleMetrics.height() + 1 + metrics.height();
        const int top = (height() - total) / 2;
        p.setFont(titleFont);
        p.setPen(m_look.titleColor);
        p.drawText(QRect(0, top, width(), titleMetrics.height()), Qt::AlignCenter, m_look.title);
        p.setFont(f);
        p.setPen(m_look.textColor);
        p.drawText(QRect(0, top + titleMetrics.height() + 1, width(), metrics.height()), Qt::AlignCenter, text());
        return;
    }
    const int textWidth = metrics.horizontalAdvance(text());
    const int symbolWidth = m_look.symbol.isEmpty() ? 0 : m_look.symbolSize;
    const int gap = (symbolWidth && textWidth) ? m_look.spacing : 0;
    qreal x = (width() - (symbolWidth + gap + textWidth)) / 2.0;
    if (symbolWidth) {
        TrimSymbols::paint(p, m_look.symbol,
                           QRectF(x, (height() - m_look.symbolSize) / 2.0, m_look.symbolSize, m_look.symbolSize),
                           m_look.textColor);
        x += symbolWidth + gap;
    }
    if (textWidth) p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
