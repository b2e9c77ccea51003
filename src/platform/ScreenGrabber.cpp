/*
 * Builds whole-monitor and whole-desktop pictures from the backend's own monitors() and grab().
 */
#include "platform/ScreenGrabber.h"

#include "platform/MonitorLayout.h"

#include <QMetaObject>
#include <QObject>

QImage ScreenGrabber::grabFullDisplay(bool withCursor) {
    const auto monitor = MonitorLayout::primary(monitors());
    if (!monitor) return {};
    return grab(GrabTarget::ofArea(monitor->geometry), withCursor);
}

DesktopSnapshot ScreenGrabber::grabAllMonitors() {
    DesktopSnapshot snapshot;
    snapshot.monitors = monitors();
    snapshot.bounds = MonitorLayout::desktopBounds(snapshot.monitors);
    // Without an area there is nothing to grab, and the image stays null.
    if (!snapshot.bounds.isEmpty()) snapshot.image = grab(GrabTarget::ofArea(snapshot.bounds));
    return snapshot;
}

void ScreenGrabber::whenReady(QObject *context, std::function<void()> ready) {
    // Queued even when called on the context's own thread, so `ready` never runs inside this call.
    QMetaObject::invokeMethod(context, std::move(ready), Qt::QueuedConnection);
}
