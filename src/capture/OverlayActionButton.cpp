/*
 * Paints a tile button whose icon gives way to a turning spinner while it loads. setLoading()
 * starts or stops a timer; each tick advances m_spinStep and asks for a repaint, and paintEvent()
 * then has paintSpinner() derive the spokes' brightness from that step. The title keeps its place
 * in both states, as the layout does not depend on loading.
 */
#include "capture/OverlayActionButton.h"

#include "ui/PaintKit.h"
#include "ui/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr int kSpinnerTicks = 8;
}

OverlayActionButton::OverlayActionButton(const QString &symbol, const QString &title, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol) {
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kSize);
    setCursor(Qt::PointingHandCursor);
    // Eight steps of 80 ms make one turn in 640 ms.
    m_spin.setInterval(80);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_spinStep = (m_spinStep + 1) % kSpinnerTicks;
        update();
    });
}

void OverlayActionButton::setLoading(bool loading) {
    // Starting a running QTimer begins its interval anew, so repeated calls with the same value
    // must not reach start().
    if (loading == m_loading) return;
    m_loading = loading;
    if (loading) {
        m_spin.start();
    } else {
        m_spin.stop();
    }
    update();
}

void OverlayActionButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.45);

    // Inset by half the 0.7 outline, so that its outer side ends at the widget's edge instead of
    // being cut off.
    const QRectF tile = QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35);
    QPainterPath shape;
    shape.addRoundedRect(tile, 10, 10);
    painter.fillPath(shape, QColor(255, 255, 255, isDown() ? 36 : 66));  // white at 0.26, deeper when pressed
    painter.strokePath(shape, QPen(QColor(255, 255, 255, 20), 0.7));

    const QColor foreground(255, 255, 255, 209);  // the card's primary colour at 0.82
    // A 15-high box for the icon, 3 apart from the one-line title; centred.
    QFont titleFont = PaintKit::pixelFont(font(), 10, QFont::DemiBold);
    const QFontMetricsF metrics(titleFont);
    const qreal stack = 15 + 3 + metrics.height();
    // With a title 12 high the stack is 30, which leaves 6 above and below in the 42-high button.
    const qreal top = (height() - stack) / 2;
    const QRectF iconBox(0, top, width(), 15);
    if (m_loading) {
        paintSpinner(painter, iconBox);
    } else {
        const QPixmap icon = SymbolIcon::pixmap(m_symbol, 15, foreground, devicePixelRatioF());
        if (!icon.isNull()) painter.drawPixmap(QPointF((width() - 15) / 2.0, top), icon);
    }
    painter.setFont(titleFont);
    painter.setPen(foreground);
    // 18 is the icon's 15 plus the gap of 3 counted in `stack`; they must change together.
    const QRectF titleBox(2, top + 18, width() - 4, metrics.height());
    painter.drawText(titleBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                     metrics.elidedText(text(), Qt::ElideRight, titleBox.width()));
}

// A small indeterminate spinner (16 points, drawn at 0.62 of that): eight
// spokes, the brightest one moving round.
void OverlayActionButton::paintSpinner(QPainter &painter, const QRectF &box) const {
    painter.save();
    painter.translate(box.center());
    const qreal outer = 16 * 0.62 / 2;
    const qreal inner = outer * 0.45;
    for (int i = 0; i < kSpinnerTicks; ++i) {
        // Steps since spoke i was brightest; adding kSpinnerTicks keeps the remainder from going
        // negative. At step 2, spoke 2 has age 0 and alpha 1, spoke 1 has age 1 and 0.89, spoke 3
        // has age 7 and 0.23.
        const int age = (m_spinStep - i + kSpinnerTicks) % kSpinnerTicks;
        QColor spoke(255, 255, 255);
        spoke.setAlphaF(1.0 - 0.11 * age);
        painter.setPen(QPen(spoke, 1.6, Qt::SolidLine, Qt::RoundCap));
        const qreal angle = 2 * M_PI * i / kSpinnerTicks;
        painter.drawLine(QPointF(std::sin(angle) * inner, -std::cos(angle) * inner),
                         QPointF(std::sin(angle) * outer, -std::cos(angle) * outer));
    }
    painter.restore();
}
