/*
 * Supplies the colours and ready-made widgets that the guide's pages share, so that they look
 * alike. The factory functions return widgets without a parent, which the caller must put in a
 * layout or otherwise own. SymbolTile keeps its look as plain values and draws the symbol anew at
 * each paint.
 */
#include "windows/onboarding/OnboardingStyle.h"

#include "ui/PaintKit.h"
#include "ui/SymbolIcon.h"
#include "core/Brand.h"
#include "windows/preferences/SettingsStyle.h"
#include "ui/LiteralText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace OnboardingStyle {

QColor green() {
    return QColor(40, 167, 69);
}

QColor orange() {
    return QColor(230, 126, 0);
}

QColor accent() {
    return Brand::accent();
}

// Replaces any style sheet the button already has. The pressed and disabled backgrounds are
// derived from the accent, darker and lighter, so a new accent carries over to all three states.
void makeProminent(QPushButton *button) {
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                         " padding: 6px 16px; font-weight: 600; }"
                                         "QPushButton:pressed { background: %2; }"
                                         "QPushButton:disabled { background: %3; }")
                              .arg(accent().name(), accent().darker(115).name(), accent().lighter(150).name()));
}

QPushButton *linkButton(const QString &title, qreal pixelSize, QFont::Weight weight) {
    // QPushButton reads an ampersand as a shortcut marker, so the title passes through LiteralText
    // first.
    auto *button = new QPushButton(LiteralText::forMnemonicWidget(title));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(PaintKit::pixelFont(pixelSize, weight));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: right; }"));
    PaintKit::setTextColor(button, Brand::link(button->palette()));
    return button;
}

QLabel *symbolLabel(const QString &symbol, int side, const QColor &color) {
    auto *label = new QLabel;
    label->setPixmap(SymbolIcon::pixmap(symbol, side, color, label->devicePixelRatioF()));
    label->setFixedSize(side, side);
    // Keeps the symbol's name readable from the label, as the pixmap does not carry it.
    label->setProperty("symbol", symbol);
    return label;
}

QWidget *stepHeader(const QString &symbol, const QString &title, const QString &subtitle) {
    auto *header = new QWidget;
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    auto *row = new QHBoxLayout;
    row->setSpacing(11);
    auto *tile = new SymbolTile(42, 11, 18);
    // The tile is filled with the accent at 14 percent opacity, so the symbol in full accent
    // stands out on it.
    QColor fill = accent();
    fill.setAlphaF(0.14f);
    tile->setLook(symbol, fill, accent());
    row->addWidget(tile);
    auto *titleLabel =
        SettingsStyle::label(title, PaintKit::pixelFont(19, QFont::Bold), PaintKit::textColor(header->palette()));
    titleLabel->setObjectName(QStringLiteral("stepTitle"));
    // The title takes all the spare width, which keeps the tile at the left edge.
    row->addWidget(titleLabel, 1);
    column->addLayout(row);
    auto *subtitleLabel =
        SettingsStyle::label(subtitle, PaintKit::pixelFont(12.5), SettingsStyle::secondary(header->palette()));
    subtitleLabel->setObjectName(QStringLiteral("stepSubtitle"));
    subtitleLabel->setWordWrap(true);
    column->addWidget(subtitleLabel);
    return header;
}

}  // namespace OnboardingStyle

SymbolTile::SymbolTile(int side, int radius, int symbolSide, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_symbolSide(symbolSide) {
    setFixedSize(side, side);
}

// Only stores the values and schedules a repaint, so several calls in a row can end in a single
// paint.
void SymbolTile::setLook(const QString &symbol, const QColor &fill, const QColor &symbolColor) {
    m_symbol = symbol;
    m_fill = fill;
    m_symbolColor = symbolColor;
    update();
}

void SymbolTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(shape, m_fill);
    // Rendered for the current pixel ratio, so it stays sharp after a move to another screen. A
    // null pixmap leaves the bare tile. With a side of 42 and a symbol of 18, the symbol starts at
    // (42 - 18) / 2 = 12.
    const QPixmap symbol = SymbolIcon::pixmap(m_symbol, m_symbolSide, m_symbolColor, devicePixelRatioF());
    if (!symbol.isNull()) {
        const QPointF at((width() - m_symbolSide) / 2.0, (height() - m_symbolSide) / 2.0);
        painter.drawPixmap(at, symbol);
    }
}
