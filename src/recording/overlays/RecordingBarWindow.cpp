/*
 * Wraps the recording view in a fixed-size window and lets the left button drag it. Any move, by
 * dragging or by code, emits a signal from moveEvent, so listeners can read the new body frame.
 */
#include "recording/overlays/RecordingBarWindow.h"

#include "recording/overlays/OverlayWindow.h"
#include "recording/panel/MinimalRecordingView.h"
#include "ui/VisualEffectView.h"

#include <QMouseEvent>
#include <QPainterPath>

RecordingBarWindow::RecordingBarWindow(RecorderState &recorder, bool compositing, QWidget *parent)
    : QWidget(parent), m_view(new MinimalRecordingView(recorder, this)) {
    setWindowTitle(kWindowTitle);
    OverlayWindow::prepare(this, OverlayWindow::Kind::floating, compositing);
    // The shadow needs a see-through window around the body.
    m_view->setCastsShadow(compositing);
    m_view->move(0, 0);
    setFixedSize(m_view->size());
    // Without see-through windows, a mask cuts the rounded corners that would otherwise show as
    // filled squares.
    if (!compositing) {
        QPainterPath body;
        body.addRoundedRect(QRectF(bodyRect()), MinimalRecordingView::kCornerRadius,
                            MinimalRecordingView::kCornerRadius);
        setMask(QRegion(body.toFillPolygon().toPolygon()));
    }
}

QRect RecordingBarWindow::bodyRect() const {
    // The view's body holds its background.
    const QWidget *body = m_view->background()->parentWidget();
    // The body's geometry is relative to its own parent, so adding the view's position is right
    // only while the body is a direct child of the view.
    return body->geometry().translated(m_view->pos());
}

void RecordingBarWindow::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    Q_EMIT moved();
}

void RecordingBarWindow::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) m_grab = event->position().toPoint();
}

void RecordingBarWindow::mouseMoveEvent(QMouseEvent *event) {
    // Pressed at (10, 8) in the window, with the pointer now at (510, 308) on the desktop, the
    // window goes to (500, 300).
    if (m_grab) move(event->globalPosition().toPoint() - *m_grab);
}

void RecordingBarWindow::mouseReleaseEvent(QMouseEvent *) {
    m_grab.reset();
}
