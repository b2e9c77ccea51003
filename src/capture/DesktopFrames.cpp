#include "capture/DesktopFrames.h"

#include "platform/MonitorLayout.h"

DesktopFrames::DesktopFrames(ScreenGrabber &grabber, QObject *parent) : QObject(parent), m_grabber(grabber) {
    m_idle.setSingleShot(true);
    m_idle.setInterval(kIdleReleaseMs);
    connect(&m_idle, &QTimer::timeout, this, &DesktopFrames::release);
}

DesktopFrames::~DesktopFrames() = default;

void DesktopFrames::prepare() {
    if (m_stream || !m_grabber.opensStreamsSilently()) return;
    const QRect bounds = MonitorLayout::desktopBounds(m_grabber.monitors());
    if (bounds.isEmpty()) return;
    m_stream = m_grabber.openStream(GrabTarget::ofArea(bounds), false);
    m_streamArea = bounds;
    if (m_stream) m_stream->prepare();
}

bool DesktopFrames::showFrozen(quint32 window, const QRect &source, const QList<FrameShade> &shades) {
    if (!m_stream) return false;
    return m_stream->showLastFrame(window, source.translated(-m_streamArea.topLeft()), shades);
}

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
