/*
 * Paints two toolbar controls on top of a shared hover button: a pill with an icon or dot before
 * its title, and a plain icon button. The pill's active flag is set from outside through
 * setActive, and when painting it takes precedence over the hover look. The size hint and the
 * painting share one set of metrics, so a change to a padding or gap moves both.
 */
#include "vault-window/VaultFilterPill.h"

#include "ui/PaintKit.h"
#include "vault-window/VaultPaint.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr qreal kPillPadX = 13, kPillPadY = 6, kPillIcon = 11, kPillDot = 5, kPillGap = 6;
}

VaultFilterPill::VaultFilterPill(const QString &title, const QString &symbol, QWidget *parent)
    : VaultHoverButton(parent), m_symbol(symbol) {
    setText(title);
    setAccessibleName(title);
    // Not checkable, so a click leaves the look alone; it changes through setActive.
    setCheckable(false);
}

void VaultFilterPill::setActive(bool active) {
    if (m_active == active) return;
    m_active = active;
    updateGeometry();
    update();
}

QSize VaultFilterPill::sizeHint() const {
    // Sized for the semibold title, so the pill keeps its width when it
    // turns on.
    const QFont f = PaintKit::pixelFont(12, QFont::DemiBold);
    return VaultPaint::capsuleSize(text(), f, kPillPadX, kPillPadY, m_symbol.isEmpty() ? kPillDot : kPillIcon, kPillGap)
        .toSize();
}

void VaultFilterPill::paintButton(QPainter &painter, const QRectF &rect) {
    const QPalette &pal = palette();
    const QColor accent = Brand::accent();
    if (m_active) {
        VaultPaint::roundedRect(painter, rect, 7, PaintKit::faded(accent, 0.16), PaintKit::faded(accent, 0.35), 0.8);
    } else if (hovering()) {
        VaultPaint::roundedRect(painter, rect, 7, Brand::Surface::hover(pal));
    }
    const QColor textColor = m_active ? Brand::accentOnSurface(pal) : VaultPaint::secondary(pal);
    const QFont f = PaintKit::pixelFont(12, m_active ? QFont::DemiBold : QFont::Medium);
    // The same lead width as in sizeHint. The title starts at 13 + 5 + 6 = 24 from the left edge
    // after a dot, and at 13 + 11 + 6 = 30 after a symbol.
    const qreal lead = m_symbol.isEmpty() ? kPillDot : kPillIcon;
    qreal x = rect.left() + kPillPadX;
    const QRectF iconRect(x, rect.center().y() - lead / 2, lead, lead);
    if (m_symbol.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_active ? accent : VaultPaint::secondary(pal, 0.55));
        painter.drawEllipse(iconRect);
    } else {
        VaultPaint::symbol(painter, iconRect, m_symbol, kPillIcon, textColor);
    }
    x += lead + kPillGap;
    painter.setFont(f);
    painter.setPen(textColor);
    // Runs to the pill's right edge, not just to the padding, so rounding in the size hint does
    // not cut the title.
    painter.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

VaultToolbarButton::VaultToolbarButton(const QString &symbol, bool isDestructive, const QString &help, QWidget *parent)
    : VaultHoverButton(parent), m_symbol(symbol), m_destructive(isDestructive) {
    setToolTip(help);
    setAccessibleName(help);
}

void VaultToolbarButton::paintButton(QPainter &painter, const QRectF &rect) {
    if (hovering() && isEnabled()) VaultPaint::roundedRect(painter, rect, 6, Brand::Surface::hover(palette()));
    const QColor color = m_destructive ? VaultPaint::red(0.9) : VaultPaint::secondary(palette());
    VaultPaint::symbol(painter, rect, m_symbol, 12.5, color);
}
