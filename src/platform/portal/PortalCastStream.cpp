/*
 * Turns a portal screen cast into pictures of one desktop area, or of whole frames when no area is
 * set. The portal session has to open first, because the receiver connects with its descriptor and
 * node; each grab then takes the receiver's newest frame and crops it. Areas stay in desktop
 * coordinates and are scaled to frame pixels per grab, so moving the area needs no new cast.
 */
#include "platform/portal/PortalCastStream.h"

#include <cmath>

std::unique_ptr<PortalCastStream> PortalCastStream::open(const Options &options, GrabError *error,
                                                         QString *restoreToken) {
    std::unique_ptr<PortalCastStream> stream(new PortalCastStream);
    stream->m_cast = std::make_unique<PortalScreenCast>(options.cast);
    if (!stream->m_cast->open()) {
        *error = stream->m_cast->error();
        return nullptr;
    }
    // Handed over before the checks below, so the caller has the token even when one of them
    // fails.
    if (restoreToken) *restoreToken = stream->m_cast->restoreToken();
    const PortalScreenCast::Stream shared = stream->m_cast->streams().constFirst();
    stream->m_streamArea = shared.area.isEmpty() ? options.monitor : shared.area;
    stream->m_area = options.area;
    stream->m_firstFrameTimeoutMs = options.firstFrameTimeoutMs;
    // A partial overlap is enough here; frameCrop() clips the rest.
    if (!stream->m_area.isEmpty() && !stream->m_area.intersects(stream->m_streamArea)) {
        *error = {GrabError::Code::outsideScreen, 0, QStringLiteral("the shared monitor does not show the area")};
        return nullptr;
    }
    QString cause;
    if (!stream->m_receiver.start(stream->m_cast->takePipeWireFd(), shared.node, &cause)) {
        *error = {GrabError::Code::failed, 0, cause};
        return nullptr;
    }
    *error = {};
    return stream;
}

QRect PortalCastStream::frameCrop(const QRect &streamArea, const QSize &frameSize, const QRect &area) {
    const QRect wanted = area.intersected(streamArea);
    if (wanted.isEmpty() || frameSize.isEmpty()) return {};
    const double sx = double(frameSize.width()) / streamArea.width();
    const double sy = double(frameSize.height()) / streamArea.height();
    const QRect local = wanted.translated(-streamArea.topLeft());
    // Edges are rounded rather than sizes, so adjoining areas meet without gap or overlap: at
    // scale 1.5, local left 1 and width 3 give 2 to 6, and a neighbour from 4 starts at 6.
    const int left = int(std::lround(local.left() * sx));
    const int top = int(std::lround(local.top() * sy));
    const int right = int(std::lround((local.left() + local.width()) * sx));
    const int bottom = int(std::lround((local.top() + local.height()) * sy));
    return QRect(left, top, right - left, bottom - top).intersected(QRect(QPoint(0, 0), frameSize));
}

bool PortalCastStream::retarget(const QRect &area) {
    if (m_area.isEmpty() || area.isEmpty() || !m_streamArea.contains(area)) return false;
    m_area = area;
    return true;
}

bool PortalCastStream::waitForFrameAfter(quint64 mark, int timeoutMs) {
    return !m_receiver.waitForFrame(mark, timeoutMs, nullptr).image.isNull();
}

QImage PortalCastStream::grabFrame() {
    QString cause;
    // Serials start at 1, so 0 accepts a frame already received without waiting.
    const PipeWireFrameReceiver::Frame frame = m_receiver.waitForFrame(0, m_firstFrameTimeoutMs, &cause);
    if (frame.image.isNull()) {
        m_error = {GrabError::Code::failed, 0, cause};
        m_frame = {};
        return {};
    }
    const QRect crop = m_area.isEmpty() ? frame.image.rect() : frameCrop(m_streamArea, frame.image.size(), m_area);
    if (crop.isEmpty()) {
        m_error = {GrabError::Code::outsideScreen, 0, QStringLiteral("the area is not on the shared monitor")};
        m_frame = {};
        return {};
    }
    m_frame = crop == frame.image.rect() ? frame.image : frame.image.copy(crop);
    m_error = {};
    return m_frame;
}
