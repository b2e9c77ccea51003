/*
 * Provides the building blocks of the settings pages: a titled card with a rounded panel, and rows
 * with a title, an optional subtitle and a control. A card stacks what it is given inside its
 * panel and puts thin dividers between rows. Colours are derived from the widget palette, and Qt's
 * parent-child ownership frees the rows and controls along with their card.
 */
#include "windows/preferences/SettingsCard.h"

#include "ui/PaintKit.h"
#include "windows/preferences/SettingsStyle.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

SettingsCardDivider::SettingsCardDivider(QWidget *parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsCardDivider::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QColor line = palette().color(QPalette::Mid);
    line.setAlphaF(line.alphaF() * 0.5f);
    // Starts 12 pixels in, level with the rows' left margin, and runs to the right edge: at a
    // width of 400 it covers 12 to 400.
    painter.fillRect(QRect(12, 0, width() - 12, 1), line);
}

// The rounded panel that holds a card's rows.
class SettingsCard::Panel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The inset of 0.4 is half the 0.8 pen width, so the outline lies fully within the widget
        // and is not clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), 10, 10);
        painter.fillPath(path, PaintKit::textColor(palette(), 0.035));
        painter.setPen(QPen(PaintKit::textColor(palette(), 0.07), 0.8));
        painter.drawPath(path);
    }
};

SettingsCard::SettingsCard(const QString &title, QWidget *parent) : QWidget(parent), m_title(title) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Only the label is in capitals; m_title keeps the title as given.
    layout->addWidget(SettingsStyle::label(title.toUpper(), PaintKit::pixelFont(11, QFont::Bold),
                                           SettingsStyle::secondary(palette())));
    auto *panel = new Panel(this);
    m_body = new QVBoxLayout(panel);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    layout->addWidget(panel);
}

void SettingsCard::addRow(QWidget *row) {
    // The counter is tested before it grows, so the first row gets no divider and each later one
    // gets one above it.
    if (m_rows++ > 0) m_body->addWidget(new SettingsCardDivider);
    m_body->addWidget(row);
}

void SettingsCard::addWidget(QWidget *widget) {
    // Adds no divider and is not counted, so a first row placed after such a widget has no line
    // above it either.
    m_body->addWidget(widget);
}

SettingsRow::SettingsRow(const QString &title, const QString &subtitle, QWidget *control, QWidget *parent)
    : QWidget(parent), m_control(control) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 9, 12, 9);
    layout->setSpacing(0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = SettingsStyle::label(title, PaintKit::pixelFont(12.5, QFont::Medium), PaintKit::textColor(palette()));
    m_subtitle = SettingsStyle::label(subtitle, PaintKit::pixelFont(10.5), SettingsStyle::secondary(palette()));
    m_subtitle->setWordWrap(true);
    m_subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    layout->addLayout(texts, 1);
    layout->addSpacing(12);
    // A row may have no control. One that is given becomes the row's child through the layout.
    if (control) layout->addWidget(control, 0, Qt::AlignVCenter);
}

QString SettingsRow::title() const {
    return m_title->text();
}

QString SettingsRow::subtitle() const {
    return m_subtitle->text();
}

void SettingsRow::setSubtitle(const QString &subtitle) {
    m_subtitle->setText(subtitle);
    // Hiding an empty subtitle also removes its space, so the title stays centred beside the
    // control.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void SettingsRow::setAvailable(bool available) {
    setEnabled(available);
    if (available) {
        // Removing the effect deletes it and brings back full opacity.
        setGraphicsEffect(nullptr);
    } else {
        auto *dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.45);
        // The widget takes ownership and deletes the effect it had, so repeated calls with false
        // do not dim the row further.
        setGraphicsEffect(dim);
    }
}
