/*
 * Shows one line of text whose colour, cursor, tooltip and click all hang on whether a URL was
 * given. setLink sets both together, and painting and mouse handling read them. The widget opens
 * nothing itself: it emits activated and leaves the rest to the receiver.
 */
#include "vault-window/VaultLinkText.h"

#include "ui/PaintKit.h"
#include "core/Brand.h"
#include "vault-window/VaultPaint.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

VaultLinkText::VaultLinkText(QWidget *parent) : QWidget(parent) {
    setFont(PaintKit::pixelFont(11));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VaultLinkText::setLink(const QString &text, const std::optional<QUrl> &url) {
    m_text = text;
    m_url = url;
    setCursor(url ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(url ? url->toString() : QString());
    // The size hint depends on the text, so the layout must ask again.
    updateGeometry();
    update();
}

QSize VaultLinkText::sizeHint() const {
    const QFontMetricsF metrics(font());
    // The extra 2 makes up for the fraction cut off by int: 80.6 becomes 82.
    return QSize(int(metrics.horizontalAdvance(m_text)) + 2, int(metrics.height()) + 2);
}

QSize VaultLinkText::minimumSizeHint() const {
    // Lets a layout shrink the line below its text's width; painting then elides it.
    return QSize(40, sizeHint().height());
}

void VaultLinkText::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_url ? Brand::link(palette()) : VaultPaint::secondary(palette()));
    const QString shown = QFontMetricsF(font()).elidedText(m_text, Qt::ElideMiddle, width());
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

void VaultLinkText::mouseReleaseEvent(QMouseEvent *event) {
    // A release outside the widget does not count, so dragging away cancels the click.
    if (m_url && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT activated(*m_url);
    QWidget::mouseReleaseEvent(event);
}
