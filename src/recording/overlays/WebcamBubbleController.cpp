/*
 * Opens a floating camera window on demand and hands it the pictures a shared feed delivers.
 * Showing makes the window only if there is none, then starts the feed; hiding drops the window
 * and stops the feed, and destruction takes the same path.
 */
#include "recording/overlays/WebcamBubbleController.h"

#include "recording/overlays/OverlayGeometry.h"
#include "recording/overlays/OverlayWindow.h"
#include "recording/overlays/WebcamBubbleView.h"
#include "recording/overlays/WebcamFeed.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

WebcamBubbleController::WebcamBubbleController(Services services, QObject *parent)
    : QObject(parent), m_s(std::move(services)) {
    connect(&m_s.feed, &WebcamFeed::frameReady, this, [this](const QImage &square) {
        if (m_window) m_window->setFrame(square);
    });
}

WebcamBubbleController::~WebcamBubbleController() {
    hide();
}

QRect WebcamBubbleController::availableArea() const {
    if (m_s.available) return m_s.available();
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

int WebcamBubbleController::diameter() const {
    return OverlayGeometry::bubbleDiameter(m_s.store.value(kDiameterKey), availableArea());
}

void WebcamBubbleController::show(const VideoDeviceProbe::CaptureDevice &camera) {
    // A refusal returns before anything changes, so a bubble already on screen stays as it is.
    if (m_s.authorized && !m_s.authorized()) return;
    if (!m_window) {
        const int side = diameter();
        const bool compositing = m_s.compositing ? m_s.compositing() : OverlayWindow::compositing();
        m_window = new WebcamBubbleView(side, compositing);
        if (m_s.available) m_window->availableArea = [this](const QPoint &) { return availableArea(); };
        // The first place is not clamped: 28 in from the bottom-left corner.
        m_window->move(OverlayGeometry::bubbleOrigin(availableArea(), side));
        // The feed counts device pixels: a side of 200 at a ratio of 1.5 asks for squares of 300.
        // This comes before start(), so the first frame has the right size.
        m_s.feed.setFrameSide(int(side * m_window->devicePixelRatioF()));
    }
    m_window->show();
    m_window->raise();
    OverlayWindow::showOnAllDesktops(m_window);
    m_visible = true;
    m_s.feed.start(camera);
}

void WebcamBubbleController::hide() {
    if (m_window) {
        m_window->hide();
        m_window->deleteLater();
        // Deletion waits for the event loop, so the pointer is cleared now: a late frame or the
        // next show() must not use the old window.
        m_window = nullptr;
    }
    m_visible = false;
    m_s.feed.stop();
}
