/*
 * Draws the latest camera picture in a circle and lets the left button drag the window about. A
 * press stores the point held, each move turns the pointer position into a new origin that is
 * clamped to the usable screen area, and a release ends the drag. Painting reads only the stored
 * frame, so a new frame just replaces it and asks for a repaint.
 */
#include "recording/overlays/WebcamBubbleView.h"

#include "recording/overlays/OverlayGeometry.h"
#include "recording/overlays/OverlayWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

WebcamBubbleView::WebcamBubbleView(int diameter, bool compositing, QWidget *parent)
    : QWidget(parent), m_compositing(compositing) {
    setWindowTitle(kWindowTitle);
    OverlayWindow::prepare(this, OverlayWindow::Kind::floating, compositing);
    setFixedSize(diameter, diameter);
    setCursor(Qt::OpenHandCursor);
    if (!m_compositing) setMask(QRegion(rect(), QRegion::Ellipse));
}

void WebcamBubbleView::setFrame(const QImage &square) {
    m_frame = square;
    update();
}

void WebcamBubbleView::moveClamped(const QPoint &origin) {
    QRect available;
    if (availableArea) {
        available = availableArea(origin);
    } else {
        // The centre picks the screen, so a bubble dragged across a border changes screen once it
        // is half way over. A centre off every screen falls back to the current screen, then the
        // primary one.
        const QPoint centre = origin + QPoint(width() / 2, height() / 2);
        const QScreen *screen = QGuiApplication::screenAt(centre);
        if (!screen) screen = this->screen();
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (screen) available = screen->availableGeometry();
    }
    move(OverlayGeometry::clampOrigin(origin, size(), available));
}

void WebcamBubbleView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_compositing) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // Source mode overwrites the pixels; blending a transparent colour over them would clear
        // nothing.
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    const QRectF circle = QRectF(rect());
    QPainterPath round;
    round.addEllipse(circle);
    painter.fillPath(round, Qt::black);
    if (!m_frame.isNull()) {
        painter.save();
        painter.setClipPath(round);
        painter.drawImage(circle, m_frame);
        painter.restore();
    }
    // The rim lies inside the circle so the mask never cuts it.
    painter.setPen(QPen(QColor(255, 255, 255, int(255 * 0.92)), kRimWidth));
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path: a width of 3 moved in by 1.5 ends exactly at the circle's
    // edge.
    const double inset = kRimWidth / 2;
    painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
}

void WebcamBubbleView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    m_grab = event->position().toPoint();
    setCursor(Qt::ClosedHandCursor);
}

void WebcamBubbleView::mouseMoveEvent(QMouseEvent *event) {
    if (!m_grab) return;
    // With the bubble held at (30, 20) and the pointer at (500, 400), the new origin is (470,
    // 380).
    moveClamped(event->globalPosition().toPoint() - *m_grab);
}

void WebcamBubbleView::mouseReleaseEvent(QMouseEvent *) {
    m_grab.reset();
    setCursor(Qt::OpenHandCursor);
}
