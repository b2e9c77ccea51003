/*
 * Draws the window's small parts by hand: cards, badges, buttons and the fade effect. The
 * fixed-size pieces measure their text in sizeHint() and lay it out again in paintEvent(), so the
 * paddings in both must agree. Setters store the new look and then ask for a new layout and a
 * repaint. The fade effect works differently: it redraws a finished widget shifted and more
 * transparent, driven from outside through setProgress().
 */
#include "windows/about/AboutWidgets.h"

#include "capture/SymbolIcon.h"
#include "ui/PaintKit.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Overwrites the alpha of the palette colour. The paint events call this each time, so they pick
// up a changed palette at the next repaint.
QColor textTint(const QWidget *widget, qreal opacity) {
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(float(opacity));
    return color;
}

QColor secondary(const QWidget *widget) {
    return textTint(widget, 0.55);
}

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

QLabel *plainLabel(const QString &value, const QFont &font, const QColor &color) {
    auto *label = new QLabel(value);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

}  // namespace

FeatureCard::FeatureCard(QString icon, QColor tint, const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent), m_icon(std::move(icon)), m_tint(std::move(tint)) {
    auto *row = new QHBoxLayout(this);
    // The tile is painted in the left margin.
    row->setContentsMargins(11 + 34 + 10, 10, 11, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(title, PaintKit::pixelFont(12.5, QFont::DemiBold), textTint(this, 1)));
    auto *sub = plainLabel(subtitle, PaintKit::pixelFont(10.5, QFont::Normal), secondary(this));
    sub->setObjectName(QStringLiteral("subtitle"));
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    // Leaves the 34-pixel tile 10 pixels above and below.
    setMinimumHeight(54);
}

void FeatureCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The 0.8-pixel outline straddles its path, so an inset of half that width keeps it from being
    // cut off at the widget's edge.
    card.addRoundedRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), 12, 12);
    painter.fillPath(card, textTint(this, 0.05));
    painter.setPen(QPen(textTint(this, 0.06), 0.8));
    painter.drawPath(card);
    const QRectF tile(11, (height() - 34) / 2.0, 34, 34);
    QPainterPath tileShape;
    tileShape.addRoundedRect(tile, 9, 9);
    painter.fillPath(tileShape, withAlpha(m_tint, 0.15));
    const QPixmap symbol = SymbolIcon::pixmap(m_icon, 15, m_tint, devicePixelRatioF());
    // Half of the symbol's side of 15, which centres it in the tile.
    painter.drawPixmap(tile.center() - QPointF(7.5, 7.5), symbol);
}

InfoBadge::InfoBadge(QString icon, QString text, QWidget *parent)
    : QWidget(parent), m_icon(std::move(icon)), m_text(std::move(text)) {
    setFont(PaintKit::pixelFont(11, QFont::DemiBold));
    // Fixed in both directions, so a layout keeps the badge at its sizeHint() and the capsule fits
    // its text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void InfoBadge::setText(const QString &value) {
    m_text = value;
    // A different text may need another width, so the layout has to ask for the size again; the
    // repaint is needed even if the width stays the same.
    updateGeometry();
    update();
}

QSize InfoBadge::sizeHint() const {
    const QFontMetrics metrics(font());
    const int iconWidth = m_icon.isEmpty() ? 0 : 9 + 4;
    // With a symbol, a text 60 pixels wide gives 10 + 13 + 60 + 10 = 93; without one it is 80.
    return {10 + iconWidth + metrics.horizontalAdvance(m_text) + 10, metrics.height() + 10};
}

void InfoBadge::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    // A radius of half the height makes both ends semicircles.
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(capsule, textTint(this, 0.07));
    qreal x = 10;
    if (!m_icon.isEmpty()) {
        painter.drawPixmap(QPointF(x, (height() - 9) / 2.0),
                           SymbolIcon::pixmap(m_icon, 9, secondary(this), devicePixelRatioF()));
        x += 9 + 4;
    }
    painter.setPen(secondary(this));
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

LinkButton::LinkButton(const QString &title, QString symbol, QUrl url, bool prominent, QColor tint, QWidget *parent)
    : QAbstractButton(parent),
      m_symbol(std::move(symbol)),
      m_url(std::move(url)),
      m_prominent(prominent),
      m_tint(std::move(tint)) {
    setText(title);
    setFont(PaintKit::pixelFont(12, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    // Shows the target before the click, as the title doesn't contain it.
    setToolTip(m_url.toDisplayString());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {16 + 12 + 6 + metrics.horizontalAdvance(text()) + 16, qMax(12, metrics.height()) + 18};
}

void LinkButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 9, 9);
    QColor foreground;
    if (m_prominent) {
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, withAlpha(m_tint, 0.92));
        fill.setColorAt(1, m_tint);
        painter.fillPath(shape, fill);
        foreground = Qt::white;
    } else {
        painter.fillPath(shape, textTint(this, 0.08));
        foreground = textTint(this, 1);
    }
    // Painted over the fill but before the symbol and title, so a press darkens only the button's
    // surface.
    if (isDown()) painter.fillPath(shape, QColor(0, 0, 0, 40));
    const QFontMetrics metrics(font());
    const qreal contentWidth = 12 + 6 + metrics.horizontalAdvance(text());
    // At the width from sizeHint() this comes to 16, the side padding counted there; in a wider
    // button the content stays centred.
    qreal x = (width() - contentWidth) / 2.0;
    painter.drawPixmap(QPointF(x, (height() - 12) / 2.0),
                       SymbolIcon::pixmap(m_symbol, 12, foreground, devicePixelRatioF()));
    painter.setPen(foreground);
    // The 18 is the symbol's 12 plus the gap of 6.
    painter.drawText(QRectF(x + 18, 0, width() - x - 18, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

SymbolTextButton::SymbolTextButton(int symbolSide, int spacing, QFont font, QWidget *parent)
    : QAbstractButton(parent), m_symbolSide(symbolSide), m_spacing(spacing) {
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Title, symbol and colour change together. The explicit requests below matter when only the
// symbol or colour differs, which the base class knows nothing about.
void SymbolTextButton::setLook(const QString &title, const QString &symbol, const QColor &color) {
    setText(title);
    m_symbol = symbol;
    m_color = color;
    updateGeometry();
    update();
}

QSize SymbolTextButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // The extra 4 is 2 pixels on each side; paintEvent() starts the symbol at x = 2 to match.
    return {m_symbolSide + m_spacing + metrics.horizontalAdvance(text()) + 4, qMax(m_symbolSide, metrics.height()) + 6};
}

void SymbolTextButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity applies to symbol and text alike, and the disabled state is tested first, so it
    // wins over a press.
    if (!isEnabled())
        painter.setOpacity(0.45);
    else if (isDown())
        painter.setOpacity(0.7);
    painter.drawPixmap(QPointF(2, (height() - m_symbolSide) / 2.0),
                       SymbolIcon::pixmap(m_symbol, m_symbolSide, m_color, devicePixelRatioF()));
    painter.setPen(m_color);
    const qreal x = 2 + m_symbolSide + m_spacing;
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void FadeUpEffect::setProgress(qreal progress) {
    // Skips repaints for unchanged progress. Next to 0 only an exact 0 counts as equal, so the
    // first step of the entrance gets through.
    if (qFuzzyCompare(progress, m_progress)) return;
    m_progress = progress;
    update();
}

void FadeUpEffect::draw(QPainter *painter) {
    painter->save();
    // Multiplied with the painter's own opacity, so fading set further out is kept.
    painter->setOpacity(painter->opacity() * qBound(0.0, m_progress, 1.0));
    // At progress 0.5 the widget is drawn 6 pixels down. The 12 must match the extra space in
    // boundingRectFor(), or the lower edge would be clipped.
    painter->translate(0, 12 * (1 - m_progress));
    drawSource(painter);
    painter->restore();
}
