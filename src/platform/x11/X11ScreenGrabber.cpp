/*
 * Takes single pictures and opens frame streams of the X screen, all over the one connection that
 * m_opening hands out. A single grab is a stream used for one frame: the frame is copied out and
 * labelled with the pixel ratio of the monitor its source rectangle maps to. grab() and
 * openStream() replace m_error on each call, while monitors() writes it only when the connection
 * has failed.
 */
#include "platform/x11/X11ScreenGrabber.h"

#include "platform/MonitorLayout.h"
#include "platform/x11/X11FrameStream.h"
#include "platform/x11/X11MonitorQuery.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>

X11ScreenGrabber::X11ScreenGrabber() : X11ScreenGrabber(Options{}) {}

X11ScreenGrabber::X11ScreenGrabber(Options options)
    : m_options(std::move(options)),
      m_opening(std::make_shared<X11DisplayOpening>(m_options.displayName, m_options.openingWait)) {
    // Filled in here so that grab() can call the ratio without testing it.
    if (!m_options.ratio) m_options.ratio = qtScreenRatios();
}

X11ScreenGrabber::~X11ScreenGrabber() = default;

MonitorList X11ScreenGrabber::monitors() {
    const auto display = m_opening->get();
    if (!display->error().ok()) m_error = display->error();
    return X11MonitorQuery::monitors(*display);
}

std::unique_ptr<FrameStream> X11ScreenGrabber::makeStream(const GrabTarget &target, bool withCursor) {
    return std::make_unique<X11FrameStream>(m_opening->get(), target, withCursor, m_options.sharedMemory);
}

QImage X11ScreenGrabber::grab(const GrabTarget &target, bool withCursor) {
    auto stream = makeStream(target, withCursor);
    const QImage frame = stream->grabFrame();
    m_error = stream->lastError();
    if (frame.isNull()) return {};
    // The stream is destroyed on return and its frame may only be a view of memory it owns, so the
    // pixels are copied first.
    QImage image = frame.copy();
    const QRect source = static_cast<X11FrameStream *>(stream.get())->lastSourceRect();
    if (const auto monitor = MonitorLayout::forArea(monitors(), source)) {
        image.setDevicePixelRatio(m_options.ratio(*monitor));
    }
    return image;
}

std::unique_ptr<FrameStream> X11ScreenGrabber::openStream(const GrabTarget &target, bool withCursor) {
    const auto display = m_opening->get();
    m_error = display->error();
    if (!m_error.ok()) return nullptr;
    // Partial overlap is enough: on a root 1920 wide, an area 100 wide starting at x 1900 passes
    // with 20 columns inside.
    if (target.kind == GrabTarget::Kind::area && target.area.intersected(display->rootRect()).isEmpty()) {
        m_error = {GrabError::Code::outsideScreen, 0, QStringLiteral("grab area lies outside the screen")};
        return nullptr;
    }
    if (target.kind == GrabTarget::Kind::window && !display->hasComposite()) {
        m_error = {GrabError::Code::failed, 0, QStringLiteral("the X server has no Composite extension")};
        return nullptr;
    }
    return makeStream(target, withCursor);
}

X11ScreenGrabber::RatioLookup X11ScreenGrabber::qtScreenRatios() {
    QHash<QString, qreal> byName;
    qreal fallback = 1.0;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        fallback = app->devicePixelRatio();
        for (const QScreen *screen : QGuiApplication::screens())
            byName.insert(screen->name(), screen->devicePixelRatio());
    }
    // The table is captured by value, so later calls touch no QScreen.
    return [byName, fallback](const MonitorInfo &monitor) { return byName.value(monitor.name, fallback); };
}
