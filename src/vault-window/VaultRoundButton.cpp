/*
 * Paints a symbol centred on an optional translucent black disc, in a widget of fixed size with
 * room for the growth under the pointer.
 */
#include "vault-window/VaultRoundButton.h"

#include "vault-window/VaultPaint.h"

#include <cmath>

VaultRoundButton::VaultRoundButton(const QString &symbol, qreal diameter, qreal symbolSize, qreal discOpacity,
                                   QWidget *parent)
    : VaultHoverButton(parent),
      m_symbol(symbol),
      m_diameter(diameter),
      m_symbolSize(symbolSize),
      m_discOpacity(discOpacity) {
    setHoverScale(1.06);
    // Room for the disc at full hover scale plus two pixels: a diameter of 28 grows to 29.68,
    // rounds up to 30 and gives a side of 32.
    const int side = int(std::ceil(diameter * 1.06)) + 2;
    setFixedSize(side, side);
}

void VaultRoundButton::setSymbol(const QString &symbol) {
    if (m_symbol == symbol) return;
    m_symbol = symbol;
    update();
}

QSize VaultRoundButton::sizeHint() const {
    return size();
}

void VaultRoundButton::paintButton(QPainter &painter, const QRectF &rect) {
    const QRectF disc(rect.center().x() - m_diameter / 2, rect.center().y() - m_diameter / 2, m_diameter, m_diameter);
    // An opacity of 0 leaves the symbol alone.
    if (m_discOpacity > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, float(m_discOpacity)));
        painter.drawEllipse(disc);
    }
    // A disabled button keeps its disc and only fades the symbol.
    VaultPaint::symbol(painter, disc, m_symbol, m_symbolSize, isEnabled() ? Qt::white : QColor(255, 255, 255, 110));
}
