#include "capture/DesktopFrames.h"

#include "platform/MonitorLayout.h"

DesktopFrames::DesktopFrames(ScreenGrabber &grabber, QObject *parent) : QObject(parent), m_grabber(grabber) {
    m_idle.setSingleShot(true);
    m_idle.setInterval(kIdleReleaseMs);
    connect(&m_idle, &QTimer::timeout, this, &DesktopFrames::release);
}

DesktopFrames::~DesktopFrames() = default;

DesktopSnapshot DesktopFrames::grab() {
    DesktopSnapshot snapshot;
    snapshot.monitors = m_grabber.monitors();
    snapshot.bounds = MonitorLayout::desktopBounds(snapshot.monitors);
    if (snapshot.bounds.isEmpty()) {
        m_error = {GrabError::Code::noDisplay, 0, QStringLiteral("no monitors")};
        return snapshot;
    }
    // A new monitor layout needs a stream of the new size.
    if (!m_stream || m_streamArea != snapshot.bounds) {
        m_stream.reset();
        m_stream = m_grabber.openStream(GrabTarget::ofArea(snapshot.bounds), false);
        m_streamArea = snapshot.bounds;
        if (!m_stream) {
            m_error = m_grabber.lastError();
            return snapshot;
        }
    }
    snapshot.image = m_stream->grabFrame();
    m_error = m_stream->lastError();
    if (snapshot.image.isNull()) m_stream.reset();
    return snapshot;
}

void DesktopFrames::release() {
    m_idle.stop();
    m_stream.reset();
    Q_EMIT released();
}
