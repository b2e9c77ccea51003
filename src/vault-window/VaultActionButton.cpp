/*
 * Draws an action button whose symbol gives way to a spinner while loading. setLoading starts and
 * stops a timer; each tick advances a step and asks for a repaint, and paintButton turns that step
 * into the fading of twelve strokes. sizeHint and paintButton share the same paddings and font, so
 * they have to be changed together.
 */
#include "vault-window/VaultActionButton.h"

#include "ui/PaintKit.h"
#include "vault-window/VaultPaint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTimerEvent>

namespace {
constexpr qreal kPadX = 14, kPadY = 9, kLabelHeight = 18, kIcon = 12, kGap = 6;
constexpr qreal kHoverScale = 1.025;
}  // namespace

VaultActionButton::VaultActionButton(const QString &title, const QString &systemImage, Role role, bool prominent,
                                     const QString &helpText, QWidget *parent)
    : VaultHoverButton(parent), m_symbol(systemImage), m_role(role), m_prominent(prominent) {
    setText(title);
    // Without a help text the title doubles as the tooltip.
    setToolTip(helpText.isEmpty() ? title : helpText);
    setAccessibleName(title);
    setHoverScale(kHoverScale);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void VaultActionButton::setLoading(bool loading) {
    if (m_loading == loading) return;
    m_loading = loading;
    // Timer id 0 stands for no timer running. At 80 ms a step, twelve steps make one turn in just
    // under a second.
    if (loading && !m_spinTimer) m_spinTimer = startTimer(80);
    if (!loading && m_spinTimer) {
        killTimer(m_spinTimer);
        m_spinTimer = 0;
    }
    update();
}

void VaultActionButton::timerEvent(QTimerEvent *event) {
    // Ticks of other timers belong to the base class and must be passed on.
    if (event->timerId() != m_spinTimer) return VaultHoverButton::timerEvent(event);
    m_spinStep = (m_spinStep + 1) % 12;
    update();
}

QColor VaultActionButton::tint() const {
    // Prominence is tested before the role, since the label sits on the accent fill: a prominent
    // destructive button gets a white label, not a red one.
    if (m_prominent) return Qt::white;
    if (m_role == Role::destructive) return VaultPaint::red();
    return VaultPaint::secondary(palette(), 1.4);
}

QSize VaultActionButton::sizeHint() const {
    const qreal textWidth = QFontMetricsF(PaintKit::pixelFont(12.5, QFont::Medium)).horizontalAdvance(text());
    // The 2 extra pixels make room for the spinner, 14 wide against the symbol's 12, so loading
    // does not change the button's size.
    const qreal width = kPadX * 2 + kIcon + 2 + kGap + textWidth;
    const qreal height = kPadY * 2 + kLabelHeight;
    // Room for the hover enlargement is reserved up front: a height of 36 becomes 36.9 and is
    // rounded up to 37.
    return QSizeF(std::ceil(width * kHoverScale), std::ceil(height * kHoverScale)).toSize();
}

void VaultActionButton::paintButton(QPainter &painter, const QRectF &rect) {
    const QPalette &pal = palette();
    const QColor color = tint();
    if (m_prominent) {
        VaultPaint::roundedRect(painter, rect, 7, isDown() ? Brand::accent().darker(115) : Brand::accent());
    } else {
        const QColor base = m_role == Role::destructive ? VaultPaint::red(0.12) : PaintKit::textColor(pal, 0.07);
        VaultPaint::roundedRect(painter, rect, 7, isDown() ? PaintKit::faded(base, 1.6) : base,
                                Brand::Surface::hairline(pal), 0.7);
    }
    const qreal iconSide = m_loading ? 14 : kIcon;
    qreal x = rect.left() + kPadX;
    const QRectF iconRect(x, rect.center().y() - iconSide / 2, iconSide, iconSide);
    if (m_loading) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(iconRect.center());
        for (int i = 0; i < 12; ++i) {
            // Counts the steps since stroke i was the leading one; adding 12 keeps the remainder
            // from going negative. At step 3, stroke 3 has age 0 and full opacity, stroke 2 has
            // age 1 and about 0.92, and stroke 4 has age 11 and about 0.15.
            const int age = (12 + m_spinStep - i) % 12;
            painter.setPen(QPen(PaintKit::faded(color, 1.0 - age / 13.0), 1.4, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -3), QPointF(0, -6));
            // The rotation accumulates, so twelve strokes of 30 degrees close the circle.
            painter.rotate(30);
        }
        painter.restore();
    } else {
        VaultPaint::symbol(painter, iconRect, m_symbol, kIcon, color);
    }
    x += iconSide + kGap;
    painter.setFont(PaintKit::pixelFont(12.5, QFont::Medium));
    painter.setPen(isEnabled() ? color : PaintKit::faded(color, 0.4));
    painter.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
