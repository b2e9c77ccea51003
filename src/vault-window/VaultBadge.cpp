/*
 * Measures and paints small labelled capsules from a plain content value, which a factory function
 * fills in for each style. Measuring and painting take font, paddings and icon size from one
 * table, which keeps a capsule's size in step with what is drawn inside it. The static functions
 * need no widget, so the list delegate can call them directly; the widget keeps one content and
 * paints through the same code.
 */
#include "vault-window/VaultBadge.h"

#include "ui/PaintKit.h"
#include "vault-window/VaultKindStyle.h"
#include "vault-window/VaultPaint.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

// An icon size of 0 means the style has no symbol, and paint then skips both the icon and its gap.
struct Metrics {
    QFont font;
    qreal padX = 0, padY = 0, icon = 0, gap = 0;
};

Metrics metricsOf(VaultBadge::Style style) {
    switch (style) {
        case VaultBadge::Style::count:
            return {PaintKit::pixelFont(10, QFont::DemiBold), 6, 2, 0, 0};
        case VaultBadge::Style::keyHint:
            return {PaintKit::pixelFont(10, QFont::DemiBold), 5, 2, 0, 0};
        case VaultBadge::Style::format:
            return {PaintKit::pixelFont(9.5, QFont::Bold), 7, 3, 0, 0};
        case VaultBadge::Style::kind:
            return {PaintKit::pixelFont(9.5, QFont::Bold), 7, 3, 8, 4};
        case VaultBadge::Style::chip:
            return {PaintKit::pixelFont(10.5, QFont::Medium), 8, 4, 9, 4};
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new style is left out.
    return {};
}

}  // namespace

VaultBadge::Content VaultBadge::countBadge(qint64 count) {
    // The kind is a mere filler in this and the other factories except kindBadge, because paint
    // reads it only for the kind style.
    return {Style::count, QString::number(count), {}, CaptureHistoryKind::screenshot, {}};
}
VaultBadge::Content VaultBadge::keyHint(const QString &keys) {
    return {Style::keyHint, keys, {}, CaptureHistoryKind::screenshot, {}};
}
VaultBadge::Content VaultBadge::formatBadge(const QString &format) {
    return {Style::format, format, {}, CaptureHistoryKind::screenshot, {}};
}
VaultBadge::Content VaultBadge::kindBadge(CaptureHistoryKind kind) {
    return {Style::kind, VaultKindStyle::badgeLabel(kind), VaultKindStyle::symbol(kind), kind, {}};
}
VaultBadge::Content VaultBadge::metadataChip(const QString &symbol, const QString &text, const QColor &tint) {
    // The tint colours both symbol and text, and paint uses it as given, so the caller has to
    // choose one that is readable on the current palette.
    return {Style::chip, text, symbol, CaptureHistoryKind::screenshot, tint};
}

VaultBadge::VaultBadge(Content content, QWidget *parent) : QWidget(parent), m_content(std::move(content)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Read from the member, because the parameter has already been moved from.
    setAccessibleName(m_content.text);
}

void VaultBadge::setContent(Content content) {
    m_content = std::move(content);
    setAccessibleName(m_content.text);
    // A new text can change the size hint, so the layout has to be told as well; update alone
    // would repaint at the old size.
    updateGeometry();
    update();
}

QSizeF VaultBadge::size(const Content &content) {
    const Metrics m = metricsOf(content.style);
    return VaultPaint::capsuleSize(content.text, m.font, m.padX, m.padY, m.icon, m.gap);
}

QSize VaultBadge::sizeHint() const {
    return size(m_content).toSize();
}

// Leaves the font and pen changed and sets no render hints. Callers turn antialiasing on
// beforehand and save the painter if they go on drawing with it.
void VaultBadge::paint(QPainter &painter, const QPointF &origin, const Content &content, const QPalette &palette) {
    const Metrics m = metricsOf(content.style);
    const QRectF rect(origin, size(content));
    const Brand::Appearance appearance = Brand::appearanceOf(palette);
    QColor textColor;
    switch (content.style) {
        case Style::count:
            VaultPaint::roundedRect(painter, rect, -1, Brand::Surface::sunken(palette));
            textColor = VaultPaint::secondary(palette);
            break;
        case Style::keyHint:
            VaultPaint::roundedRect(painter, rect, 4, Brand::Surface::sunken(palette),
                                    Brand::Surface::hairline(palette), 0.6);
            textColor = VaultPaint::secondary(palette, 0.8);
            break;
        case Style::format:
            VaultPaint::roundedRect(painter, rect, -1, PaintKit::faded(Brand::accent(), 0.14));
            textColor = Brand::accentOnSurface(appearance);
            break;
        case Style::kind:
            VaultPaint::roundedRect(painter, rect, -1, PaintKit::faded(VaultKindStyle::accent(content.kind), 0.14));
            textColor = VaultKindStyle::textTint(content.kind, appearance);
            break;
        case Style::chip:
            VaultPaint::roundedRect(painter, rect, 6, PaintKit::textColor(palette, 0.05));
            textColor = content.tint;
            break;
    }
    // x moves from left to right: past the padding, then past the icon and its gap. For a kind
    // badge the symbol starts at 7 and the text at 7 + 8 + 4 = 19 from the left edge.
    qreal x = rect.left() + m.padX;
    if (m.icon > 0) {
        VaultPaint::symbol(painter, QRectF(x, rect.center().y() - m.icon / 2, m.icon, m.icon), content.symbol, m.icon,
                           textColor);
        x += m.icon + m.gap;
    }
    painter.setFont(m.font);
    painter.setPen(textColor);
    // The text rectangle runs to the capsule's edge, not to the padding, so small rounding
    // differences in width do not clip the last letter.
    painter.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     content.text);
}

void VaultBadge::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Set here because the shared paint function leaves it to its caller.
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QPointF(0, 0), m_content, palette());
}
