/*
 * Paints a dimmed layer with a centred card whose bar and text both come from the last progress
 * value stored. setProgress() keeps the value as given and schedules a repaint; paintEvent() then
 * works out the layout afresh from the widget's current size, so no geometry is kept between
 * paints.
 */
#include "recording/trim/TrimExportOverlay.h"

#include "ui/PaintKit.h"
#include "core/Brand.h"
#include "recording/trim/TrimUI.h"
#include "ui/VisualEffectStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

TrimExportOverlay::TrimExportOverlay(QWidget *parent) : QWidget(parent) {
    // Without this a mouse event the overlay leaves unhandled would go on to its parent widget.
    setAttribute(Qt::WA_NoMousePropagation);
}

void TrimExportOverlay::setProgress(float progress) {
    m_progress = progress;
    update();
}

QString TrimExportOverlay::text() const {
    return TrimUI::exportText(m_progress);
}

void TrimExportOverlay::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.45f));

    QFont font = PaintKit::pixelFont(this->font(), 13, QFont::DemiBold);
    const QFontMetrics metrics(font);
    const int barWidth = 220;
    // Bar, gap and one text line; the 56 added below is 28 of padding on each side, so the card is
    // 276 wide.
    const int contentHeight = 6 + 14 + metrics.height();
    const QSizeF card(barWidth + 56, contentHeight + 56);
    const QRectF box(width() / 2.0 - card.width() / 2, height() / 2.0 - card.height() / 2, card.width(), card.height());
    QPainterPath shape;
    shape.addRoundedRect(box, 16, 16);
    p.fillPath(shape, VisualEffectStyle::fill(VisualEffectMaterial::hudWindow, VisualEffectBlending::withinWindow,
                                              Brand::Appearance::dark, true));

    const QRectF track(box.left() + 28, box.top() + 28, barWidth, 6);
    QPainterPath trackShape;
    trackShape.addRoundedRect(track, 3, 3);
    p.fillPath(trackShape, QColor::fromRgbF(1, 1, 1, 0.2f));
    // Only the bar is clamped; text() gets the raw value.
    const qreal done = std::clamp(double(m_progress), 0.0, 1.0);
    if (done > 0) {
        QPainterPath doneShape;
        doneShape.addRoundedRect(QRectF(track.left(), track.top(), track.width() * done, track.height()), 3, 3);
        p.fillPath(doneShape, Brand::accent());
    }
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(box.left(), track.bottom() + 14, box.width(), metrics.height()), Qt::AlignCenter, text());
}
