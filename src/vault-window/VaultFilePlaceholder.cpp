/*
 * Paints a centred column of kind symbol, elided file name and fixed note from values the setters
 * store; each setter schedules a repaint, so their order does not matter.
 */
#include "vault-window/VaultFilePlaceholder.h"

#include "ui/PaintKit.h"
#include "vault-window/VaultKindStyle.h"
#include "vault-window/VaultPaint.h"

#include <QFontMetricsF>
#include <QPainter>

VaultFilePlaceholder::VaultFilePlaceholder(QWidget *parent) : QWidget(parent) {}

void VaultFilePlaceholder::setFile(CaptureHistoryKind kind, const QString &fileName) {
    m_kind = kind;
    m_fileName = fileName;
    update();
}

void VaultFilePlaceholder::setTextColor(const QColor &color) {
    m_textColor = color;
    update();
}

void VaultFilePlaceholder::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont nameFont = PaintKit::pixelFont(11.5, QFont::Medium);
    const QFont noteFont = PaintKit::pixelFont(10.5);
    const qreal nameHeight = QFontMetricsF(nameFont).height();
    const qreal noteHeight = QFontMetricsF(noteFont).height();
    // Symbol 40, gap 10, name, gap 10, note: with text heights of 14 and 13 the column is 87 high,
    // so in a widget 287 high it starts at y = 100.
    const qreal total = 40 + 10 + nameHeight + 10 + noteHeight;
    qreal y = (height() - total) / 2;
    VaultPaint::symbol(painter, QRectF(0, y, width(), 40), VaultKindStyle::symbol(m_kind), 40,
                       VaultKindStyle::accent(m_kind));
    y += 50;
    // A default QColor is invalid, so the palette decides until a colour is set.
    const QColor text = m_textColor.isValid() ? m_textColor : VaultPaint::secondary(palette());
    painter.setFont(nameFont);
    painter.setPen(text);
    // Leaves 28 on each side; the floor of 10 keeps the elision width positive in a very narrow
    // widget.
    const qreal lineWidth = std::max<qreal>(width() - 56, 10);
    const QString name = QFontMetricsF(nameFont).elidedText(m_fileName, Qt::ElideMiddle, lineWidth);
    painter.drawText(QRectF(28, y, lineWidth, nameHeight), Qt::AlignCenter, name);
    y += nameHeight + 10;
    painter.setFont(noteFont);
    painter.setPen(PaintKit::faded(text, text.alphaF() * 0.8));
    painter.drawText(QRectF(0, y, width(), noteHeight), Qt::AlignCenter, QString::fromUtf8(kMessage));
}
