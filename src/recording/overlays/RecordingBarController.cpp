/*
 * Creates a bar window for each showing, places it with OverlayGeometry and discards it on hiding.
 * The recorded region is read once when the window is made, and each later move compares the bar's
 * body with that stored region to update the view.
 */
#include "recording/overlays/RecordingBarController.h"

#include "recording/overlays/OverlayGeometry.h"
#include "recording/overlays/OverlayWindow.h"
#include "recording/overlays/RecordingBarWindow.h"
#include "recording/panel/MinimalRecordingView.h"

#include <QGuiApplication>
#include <QScreen>

RecordingBarController::RecordingBarController(Services services, QObject *parent)
    : QObject(parent), m_s(std::move(services)) {}

RecordingBarController::~RecordingBarController() {
    delete m_window;
}

QList<QRect> RecordingBarController::screenAreas() {
    QList<QRect> areas;
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (primary) areas << primary->availableGeometry();
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary) areas << screen->availableGeometry();
    }
    return areas;
}

void RecordingBarController::show() {
    if (m_window) {
        m_window->raise();
        return;
    }
    const bool compositing = m_s.compositing ? m_s.compositing() : OverlayWindow::compositing();
    m_window = new RecordingBarWindow(m_s.recorder, compositing);
    // A region that changes while the bar is up is not noticed until the bar is hidden and shown
    // again.
    m_recorded = m_s.recordedRegion ? m_s.recordedRegion() : std::nullopt;
    const QRect body = m_window->bodyRect();
    const OverlayGeometry::BarPlacement place =
        OverlayGeometry::placeBar(m_s.availableAreas ? m_s.availableAreas() : screenAreas(), body.size(), m_recorded);
    // The place is meant for the body, so its offset inside the window is taken off: a body at
    // (20, 20) placed at (1000, 800) puts the window at (980, 780).
    m_window->move(place.origin - body.topLeft());
    connect(m_window, &RecordingBarWindow::moved, this, &RecordingBarController::updateInside);
    // The first move happened before the signal was connected, so the view is told explicitly.
    updateInside();
    m_window->show();
    OverlayWindow::showOnAllDesktops(m_window);
}

void RecordingBarController::hide() {
    if (!m_window) return;
    m_window->hide();
    m_window->deleteLater();
    // Deletion waits for the event loop; clearing the pointer now lets the next show build a new
    // window at once.
    m_window = nullptr;
}

void RecordingBarController::updateInside() {
    if (!m_window) return;
    m_window->view()->setInsideRecordedRegion(
        OverlayGeometry::barInsideRecordedRegion(m_window->bodyFrame(), m_recorded));
}
