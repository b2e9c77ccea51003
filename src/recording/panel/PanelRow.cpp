/*
 * Lays out a symbol, a label and a control in one line; restyle fills in the pixmap and the
 * label's colour, at the end of construction and again on each palette change.
 */
#include "recording/panel/PanelRow.h"

#include "ui/PaintKit.h"
#include "ui/SymbolIcon.h"
#include "recording/panel/RecorderUI.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

PanelRow::PanelRow(const QString &icon, const QColor &tint, const QString &label, QWidget *content, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_tint(tint), m_content(content) {
    setMinimumHeight(26);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    m_symbol = new QLabel(this);
    m_symbol->setFixedWidth(16);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_label = new QLabel(label, this);
    m_label->setFont(PaintKit::pixelFont(font(), 12, QFont::DemiBold));
    row->addWidget(m_symbol);
    row->addWidget(m_label);
    row->addStretch(1);
    row->addSpacing(8);
    // Null content is allowed and leaves just symbol and label; otherwise the layout makes the
    // control a child of this row.
    if (content) row->addWidget(content, 0, Qt::AlignRight | Qt::AlignVCenter);
    restyle();
}

QString PanelRow::label() const {
    return m_label->text();
}

void PanelRow::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange) restyle();
    QWidget::changeEvent(event);
}

void PanelRow::restyle() {
    m_symbol->setPixmap(SymbolIcon::pixmap(m_icon, 13, m_tint, devicePixelRatioF()));
    // Only the child label's palette is set, so this raises no new palette change on the row and
    // cannot call itself.
    QPalette labelPalette = m_label->palette();
    labelPalette.setColor(QPalette::WindowText, PaintKit::textColor(palette(), 0.70));
    m_label->setPalette(labelPalette);
}
