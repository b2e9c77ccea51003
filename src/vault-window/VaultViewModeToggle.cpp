/*
 * Draws a two-segment switch by hand and turns mouse input into a choice of mode. Painting, hover,
 * clicks and tooltips share the geometry of segmentRect(), with segmentAt() as its inverse for
 * points, so what is drawn and what reacts stay aligned. A left press stores the mode through
 * setMode() and then emits modeChosen, while a caller's own setMode() only repaints and emits
 * nothing.
 */
#include "vault-window/VaultViewModeToggle.h"

#include "vault-window/VaultPaint.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

VaultViewModeToggle::VaultViewModeToggle(QWidget *parent) : QWidget(parent) {
    // Without tracking, Qt sends move events only while a button is held, and the hover would not
    // follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("View mode"));
}

void VaultViewModeToggle::setMode(VaultViewMode mode) {
    if (m_mode == mode) return;
    m_mode = mode;
    update();
}

QRect VaultViewModeToggle::segmentRect(VaultViewMode mode) const {
    // List covers x 2 to 29 and grid 30 to 57, so they touch without sharing a pixel.
    return QRect(mode == VaultViewMode::list ? 2 : 30, 2, 28, 22);
}

std::optional<VaultViewMode> VaultViewModeToggle::segmentAt(const QPoint &point) const {
    for (VaultViewMode mode : {VaultViewMode::list, VaultViewMode::grid})
        if (segmentRect(mode).contains(point)) return mode;
    return std::nullopt;
}

void VaultViewModeToggle::mouseMoveEvent(QMouseEvent *event) {
    // Moving straight from one segment onto the other leaves the new one
    // hovered; leaving a segment for the well's padding clears it.
    const auto over = segmentAt(event->position().toPoint());
    if (over != m_hovered) {
        m_hovered = over;
        update();
    }
}

void VaultViewModeToggle::leaveEvent(QEvent *) {
    m_hovered.reset();
    update();
}

void VaultViewModeToggle::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    if (const auto mode = segmentAt(event->position().toPoint())) {
        // Stored before the signal, so a slot that reads mode() already gets the new value.
        setMode(*mode);
        Q_EMIT modeChosen(*mode);
    }
}

bool VaultViewModeToggle::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (const auto mode = segmentAt(help->pos())) {
            // Given the segment's rectangle, Qt hides the tip once the pointer leaves that
            // segment.
            QToolTip::showText(help->globalPos(), VaultViewModes::help(*mode), this, segmentRect(*mode));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

void VaultViewModeToggle::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QPalette &pal = palette();
    VaultPaint::roundedRect(painter, QRectF(rect()), 8, Brand::Surface::sunken(pal), Brand::Surface::hairline(pal),
                            0.7);
    for (VaultViewMode mode : {VaultViewMode::list, VaultViewMode::grid}) {
        const QRectF seg = segmentRect(mode);
        QColor symbolColor = VaultPaint::secondary(pal);
        // Tested before hover, so the chosen segment keeps its accent fill under the pointer.
        if (mode == m_mode) {
            VaultPaint::roundedRect(painter, seg, 5, Brand::accent());
            symbolColor = Qt::white;
        } else if (m_hovered == mode) {
            VaultPaint::roundedRect(painter, seg, 5, Brand::Surface::hover(pal));
        }
        VaultPaint::symbol(painter, seg, VaultViewModes::symbol(mode), 11.5, symbolColor);
    }
}
