/*
 * Serves grabs and frame streams by choosing a source for each target. Areas come from a portal
 * screenshot cropped to size, or for streams from a screen cast, with repeated stills as the
 * substitute for a while after a refusal. Windows with an id go to the layout object, which also
 * supplies the monitor list; a window id of 0 can only be had through a cast. Failures end up in
 * m_error, and those that count as refusals are also passed to the `refused` callback.
 */
#include "platform/portal/PortalScreenGrabber.h"

#include "platform/MonitorLayout.h"
#include "platform/portal/PortalCastStream.h"
#include "platform/portal/PortalScreenshot.h"
#include "platform/portal/PortalStillStream.h"
#include "support/AppLog.h"

#include <QBuffer>
#include <QImageReader>

PortalScreenGrabber::PortalScreenGrabber(Options options) : m_options(std::move(options)) {
    // Guarantees a callable ratio, so grab() can use it without a test.
    if (!m_options.ratio) m_options.ratio = [](const MonitorInfo &) { return 1.0; };
}

// Decides both whether the `refused` callback hears of an error and whether casts pause. An area
// outside the screen or a plain failure does not count.
bool PortalScreenGrabber::isRefusal(const GrabError &error) {
    return error.code == GrabError::Code::refused || error.code == GrabError::Code::noDisplay ||
           error.code == GrabError::Code::timedOut || error.code == GrabError::Code::notOffered;
}

MonitorList PortalScreenGrabber::monitors() {
    // Without a layout the list is empty, the desktop bounds are empty too, and area requests end
    // with noDisplay.
    return m_options.layout ? m_options.layout->monitors() : MonitorList{};
}

// The screenshot is requested without an area, so cropping happens here, relative to the bounds of
// all monitors. `error` is overwritten by the shot's result even on success. `file` is filled only
// when the crop keeps the whole picture, because otherwise the PNG would show more than the
// returned image.
QImage PortalScreenGrabber::grabArea(const QRect &area, GrabError &error, QByteArray *file, qreal ratio) {
    const QRect bounds = MonitorLayout::desktopBounds(monitors());
    if (bounds.isEmpty()) {
        error = {GrabError::Code::noDisplay, 0, QStringLiteral("no monitors")};
        return {};
    }
    if (area.intersected(bounds).isEmpty()) {
        error = {GrabError::Code::outsideScreen, 0, QStringLiteral("grab area lies outside the screen")};
        return {};
    }
    // A file that will be the picture whole (its header gives the size) is
    // shown to the handler before the decode.
    const FileHandler handler = file ? fileHandler() : FileHandler();
    const auto beforeDecode = [&](const QByteArray &png) {
        QBuffer buffer;
        buffer.setData(png);
        const QSize pixels = QImageReader(&buffer, "png").size();
        // Three things must hold: a handler exists, the file is exactly as large as the desktop,
        // and the area covers all of it. With bounds of 1920×1080, a 3840×2160 file is not passed
        // on.
        if (handler && pixels == bounds.size() && area.intersected(bounds) == bounds) handler({png, pixels, ratio});
    };
    const PortalScreenshot::Shot shot = PortalScreenshot::take(
        m_options.endpoint, m_options.timeoutMs, handler ? beforeDecode : std::function<void(const QByteArray &)>());
    error = shot.error;
    if (shot.image.isNull()) {
        if (isRefusal(error) && m_options.refused) m_options.refused(error);
        return {};
    }
    if (file && PortalScreenshot::cropKeepsWhole(shot.image, bounds, area)) *file = shot.png;
    return PortalScreenshot::cropToArea(shot.image, bounds, area);
}

QImage PortalScreenGrabber::grab(const GrabTarget &target, bool withCursor) {
    // Cleared first, so that a window grab or a failed one does not leave the file of an earlier
    // picture behind.
    m_file.clear();
    if (target.kind == GrabTarget::Kind::window) {
        if (!m_options.layout) {
            m_error = {GrabError::Code::noDisplay, 0, QStringLiteral("no X server for window grabs")};
            return {};
        }
        QImage image = m_options.layout->grab(target, withCursor);
        m_error = m_options.layout->lastError();
        return image;
    }
    // The portal's screenshots never show the pointer.
    const auto monitor = MonitorLayout::forArea(monitors(), target.area);
    // An area that matches no monitor counts as ratio 1.0, and its image keeps its own device
    // pixel ratio.
    const qreal ratio = monitor ? m_options.ratio(*monitor) : 1.0;
    QImage image = grabArea(target.area, m_error, &m_file, ratio);
    if (image.isNull()) return {};
    if (monitor) image.setDevicePixelRatio(ratio);
    return image;
}

std::unique_ptr<FrameStream> PortalScreenGrabber::openStream(const GrabTarget &target, bool withCursor) {
    // The timer is invalid until the first refusal. With stillsAfterRefusalMs at 60000, say, area
    // streams use stills for a minute after one, and then a cast is tried again.
    const bool refusedLately =
        m_castRefused.isValid() && !m_castRefused.hasExpired(m_options.casts.stillsAfterRefusalMs);
    // Must come before the general window case, which would pass the id 0 on to the layout. Stills
    // are no substitute here, so the stream is denied while casts are off or paused.
    if (target.kind == GrabTarget::Kind::window && target.window == 0) {
        // Only a cast shows a window the X server does not know.
        if (!m_options.casts.enabled || refusedLately) {
            m_error = {GrabError::Code::refused, 0, QStringLiteral("no window cast")};
            return nullptr;
        }
        return openCast(PortalScreenCast::Source::window, {}, withCursor);
    }
    if (target.kind == GrabTarget::Kind::window) {
        if (!m_options.layout) {
            m_error = {GrabError::Code::noDisplay, 0, QStringLiteral("no X server for window grabs")};
            return nullptr;
        }
        auto stream = m_options.layout->openStream(target, withCursor);
        m_error = m_options.layout->lastError();
        return stream;
    }
    const QRect bounds = MonitorLayout::desktopBounds(monitors());
    if (target.area.intersected(bounds).isEmpty()) {
        m_error = {GrabError::Code::outsideScreen, 0, QStringLiteral("grab area lies outside the screen")};
        return nullptr;
    }
    // A cast that fails returns null from this call rather than falling back at once. If it was a
    // refusal, the next call within the pause gets stills.
    if (m_options.casts.enabled && !refusedLately)
        return openCast(PortalScreenCast::Source::monitor, target.area, withCursor);
    m_error = {};
    return std::make_unique<PortalStillStream>(*this, target.area);
}

std::unique_ptr<FrameStream> PortalScreenGrabber::openCast(PortalScreenCast::Source source, const QRect &area,
                                                           bool withCursor) {
    const bool window = source == PortalScreenCast::Source::window;
    // Windows and monitors keep separate tokens, so a remembered window choice is not offered when
    // a monitor is wanted.
    const auto &token = window ? m_options.casts.windowToken : m_options.casts.token;
    const auto &keepToken = window ? m_options.casts.keepWindowToken : m_options.casts.keepToken;
    PortalCastStream::Options options;
    options.cast.endpoint = m_options.endpoint;
    options.cast.source = source;
    options.cast.withCursor = withCursor;
    options.cast.timeoutMs = m_options.timeoutMs;
    options.cast.startTimeoutMs = m_options.casts.startTimeoutMs;
    if (token) options.cast.restoreToken = token();
    options.area = area;
    if (const auto monitor = MonitorLayout::forArea(monitors(), area)) options.monitor = monitor->geometry;
    options.firstFrameTimeoutMs = m_options.casts.firstFrameTimeoutMs;
    QString newToken;
    auto stream = PortalCastStream::open(options, &m_error, &newToken);
    // A new token replaces the one used; a cast that failed keeps the old.
    if (stream && !newToken.isEmpty() && keepToken) keepToken(newToken);
    if (stream && window)
        logg(LogArea::capture, QStringLiteral("screen cast started — a window"));
    else if (stream)
        logg(LogArea::capture, QStringLiteral("screen cast started — %1×%2 area").arg(area.width()).arg(area.height()));
    else
        logg(LogArea::capture, QStringLiteral("screen cast did not start — %1").arg(m_error.cause));
    // One timer serves both sources: a refused window cast also turns area streams into stills for
    // the pause. Other failures leave the timer alone, and the next request tries a cast again.
    if (!stream && isRefusal(m_error)) {
        m_castRefused.start();
        if (m_options.refused) m_options.refused(m_error);
    }
    return stream;
}
