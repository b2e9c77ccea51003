/*
 * Paints the brand mark and four buttons by hand with QPainter, on shared shape, colour and symbol
 * helpers. Each button takes its bare look from chromeless() and its pressed look from
 * pressedShade(), while QAbstractButton handles the clicks, the text and the down state. Setters
 * and constructors only store what to show, and paintEvent() works out the layout anew from the
 * current size, font and palette. Where sizeHint() depends on the text, it adds up the same
 * paddings that paintEvent() uses, so the two must change together.
 */
#include "recording/panel/RecorderPanelButtons.h"

#include "core/Brand.h"
#include "ui/PaintKit.h"
#include "ui/RoundedShape.h"
#include "ui/SymbolIcon.h"
#include "recording/panel/RecorderUI.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

// Called once by each button constructor here. Without a focus policy a click leaves the keyboard
// focus where it was, and the Tab key skips the button.
void chromeless(QAbstractButton *button) {
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
}

// Darker while the mouse holds the button down.
void pressedShade(QPainter &painter, const QPainterPath &shape, bool down) {
    // Black at 30 of 255, about 12 percent. Callers draw this after the background and before
    // symbol and text, so that only the background darkens.
    if (down) painter.fillPath(shape, QColor(0, 0, 0, 30));
}

}  // namespace

BrandMark::BrandMark(int side, qreal radius, int symbolSide, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_symbolSide(symbolSide) {
    setFixedSize(side, side);
    // Clicks and drags on the mark reach the widget beneath it, as if the mark were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BrandMark::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    painter.fillPath(roundedShape(box, m_radius), Brand::gradient(box));
    // One offset serves both axes because the constructor fixes the widget to a square. It is a
    // qreal so that odd differences still centre: a side of 27 with a symbol of 16 gives 5.5.
    const qreal offset = (width() - m_symbolSide) / 2.0;
    painter.drawPixmap(QPointF(offset, offset),
                       SymbolIcon::pixmap(QStringLiteral("bolt.fill"), m_symbolSide, Qt::white, devicePixelRatioF()));
}

HeaderCircleButton::HeaderCircleButton(const QString &symbol, const QString &help, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol) {
    chromeless(this);
    setFixedSize(24, 24);
    setToolTip(help);
    // The button has no text, so assistive tools would otherwise find no name for it.
    setAccessibleName(help);
}

void HeaderCircleButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    painter.fillPath(circle, PaintKit::textColor(palette(), 0.07));
    pressedShade(painter, circle, isDown());
    constexpr int side = 11;
    // Integer division keeps the symbol on whole pixels: (24 - 11) / 2 is 6, which leaves 6 pixels
    // before the symbol and 7 after it.
    painter.drawPixmap((width() - side) / 2, (height() - side) / 2,
                       SymbolIcon::pixmap(m_symbol, side, RecorderUI::secondary(palette()), devicePixelRatioF()));
}

AreaChip::AreaChip(QWidget *parent) : QAbstractButton(parent) {
    chromeless(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Sets the prompt at once, so the chip has a text to measure and paint before any area is
    // known.
    setAreaLabel(std::nullopt);
}

// m_area is stored before anything else because it decides more than the text: textFont(),
// symbol() and the painting order all read it, and so does the size hint through the font.
void AreaChip::setAreaLabel(const std::optional<QString> &label) {
    m_area = label;
    setText(label ? *label : QStringLiteral("Select Area…"));
    updateGeometry();
    update();
}

QString AreaChip::symbol() const {
    return m_area ? QStringLiteral("arrow.triangle.2.circlepath") : QStringLiteral("crop");
}

// Chosen areas use a monospaced font, so labels of equal length keep the chip equally wide
// whatever their digits are.
QFont AreaChip::textFont() const {
    return PaintKit::pixelFont(
        font(), 11, QFont::DemiBold,
        m_area.has_value() ? PaintKit::FontFamily::monospaced : PaintKit::FontFamily::application);
}

// From left to right: padding 10, text, gap 6, symbol 11, padding 10. A text 70 pixels wide gives
// 107. The sum is the same for both orders in paintEvent(), and the fixed size policy makes the
// layout use exactly this size.
QSize AreaChip::sizeHint() const {
    const QFontMetrics metrics(textFont());
    return {10 + metrics.horizontalAdvance(text()) + 6 + 11 + 10, metrics.height() + 8};
}

void AreaChip::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // A radius of half the height turns both ends into half circles.
    const QPainterPath capsule = roundedShape(box, box.height() / 2);
    QColor fill = Brand::accent();
    fill.setAlphaF(0.12f);
    painter.fillPath(capsule, fill);
    pressedShade(painter, capsule, isDown());
    const QFontMetrics metrics(textFont());
    const int textWidth = metrics.horizontalAdvance(text());
    const QPixmap icon = SymbolIcon::pixmap(symbol(), 11, Brand::accent(), devicePixelRatioF());
    const int iconTop = (height() - 11) / 2;
    painter.setFont(textFont());
    painter.setPen(Brand::accent());
    // With an area the text starts at 10 and the symbol follows it; without one the symbol starts
    // at 10 and the text at 10 + 11 + 6 = 27.
    if (m_area) {
        painter.drawText(QRect(10, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        painter.drawPixmap(10 + textWidth + 6, iconTop, icon);
    } else {
        painter.drawPixmap(10, iconTop, icon);
        painter.drawText(QRect(10 + 11 + 6, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

StartButton::StartButton(QWidget *parent) : QAbstractButton(parent) {
    chromeless(this);
    // White on the brand's gradient in every theme; the palette says so too
    // (for checks and assistive tools that read it).
    QPalette white = palette();
    // paintEvent() takes the colour of symbol, text and badge text from this role, so changing it
    // here changes all three.
    white.setColor(QPalette::ButtonText, Qt::white);
    setPalette(white);
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StartButton::setLabel(const QString &symbol, const QString &text, const QString &badge) {
    // Setting the same label again costs no repaint, so callers may repeat it freely. The member
    // is written this->text() because the parameter hides it.
    if (symbol == m_symbol && text == this->text() && badge == m_badge) return;
    m_symbol = symbol;
    m_badge = badge;
    setText(text);
    update();
}

void StartButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const QPainterPath shape = roundedShape(box, 11);
    painter.fillPath(shape, Brand::gradient(box));
    pressedShade(painter, shape, isDown());

    constexpr int symbolSide = 15;
    constexpr int spacing = 8;
    const QFont textFont = PaintKit::pixelFont(font(), 13, QFont::Bold);
    const QFont badgeFont = PaintKit::pixelFont(font(), 11, QFont::DemiBold);
    const int textWidth = QFontMetrics(textFont).horizontalAdvance(text());
    const QFontMetrics badgeMetrics(badgeFont);
    // 12 is 6 pixels of padding on either side. A width of 0 also stands for "no badge" in the
    // sums and the test below.
    const int badgeWidth = m_badge.isEmpty() ? 0 : badgeMetrics.horizontalAdvance(m_badge) + 12;
    const int badgeHeight = badgeMetrics.height() + 4;
    // Symbol, text and badge are centred as one group. With a text of 100 and a badge text of 30,
    // the badge is 42 wide and the total 15 + 8 + 100 + 8 + 42 = 173, so a 300 pixel button starts
    // at x = 63. Without the badge the total is 123 and the start 88.
    const int total = symbolSide + spacing + textWidth + (badgeWidth ? spacing + badgeWidth : 0);
    int x = (width() - total) / 2;
    const QColor ink = palette().color(QPalette::ButtonText);
    painter.drawPixmap(x, (height() - symbolSide) / 2,
                       SymbolIcon::pixmap(m_symbol, symbolSide, ink, devicePixelRatioF()));
    x += symbolSide + spacing;
    painter.setFont(textFont);
    painter.setPen(ink);
    painter.drawText(QRect(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth + spacing;
    if (badgeWidth) {
        const QRectF badge(x, (height() - badgeHeight) / 2.0, badgeWidth, badgeHeight);
        painter.fillPath(roundedShape(badge, 5), QColor(255, 255, 255, 46));  // white at 0.18
        painter.setFont(badgeFont);
        painter.drawText(badge, Qt::AlignCenter, m_badge);
    }
}

QuickActionTile::QuickActionTile(const QString &symbol, const QColor &tint, const QString &title, const QString &help,
                                 QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_tint(tint) {
    chromeless(this);
    setText(title);
    setToolTip(help);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The width of 140 is only a wish, since the expanding policy lets the layout stretch the tile.
// The height is padding, symbol, gap, title and padding: a title 14 high gives 54.
QSize QuickActionTile::sizeHint() const {
    const QFontMetrics metrics(PaintKit::pixelFont(font(), 11, QFont::Medium));
    return {140, 10 + 15 + 5 + metrics.height() + 10};
}

void QuickActionTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset is half the 0.7 pen, so the outline, which is centred on the path, stays inside
    // the widget instead of being clipped at its edge.
    const QRectF box = QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35);
    const QPainterPath shape = roundedShape(box, 10);
    painter.fillPath(shape, PaintKit::textColor(palette(), 0.06));
    pressedShade(painter, shape, isDown());
    painter.strokePath(shape, QPen(PaintKit::textColor(palette(), 0.08), 0.7));
    constexpr int symbolSide = 15;
    const QColor ink = m_tint.isValid() ? m_tint : RecorderUI::secondary(palette());
    const QFont titleFont = PaintKit::pixelFont(font(), 11, QFont::Medium);
    const int titleHeight = QFontMetrics(titleFont).height();
    // Centres symbol, gap and title as one block. At the hinted height of 54 with a 14 pixel title
    // this is (54 - 15 - 5 - 14) / 2 = 10, the padding that sizeHint() allowed for.
    const int top = (height() - symbolSide - 5 - titleHeight) / 2;
    painter.drawPixmap((width() - symbolSide) / 2, top,
                       SymbolIcon::pixmap(m_symbol, symbolSide, ink, devicePixelRatioF()));
    painter.setFont(titleFont);
    painter.setPen(PaintKit::textColor(palette(), 0.85));
    painter.drawText(QRect(0, top + symbolSide + 5, width(), titleHeight), Qt::AlignCenter, text());
}
