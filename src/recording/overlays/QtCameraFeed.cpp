#include "recording/overlays/QtCameraFeed.h"

#include "platform/MultimediaModule.h"
#include "recording/overlays/WebcamFrame.h"
#include "support/AppLog.h"

QtCameraFeed::QtCameraFeed(QObject *parent) : WebcamFeed(parent) {}

QtCameraFeed::~QtCameraFeed() {
    stop();
    m_capture.reset();
}

void QtCameraFeed::start(const VideoDeviceProbe::CaptureDevice &camera) {
    if (m_currentDevice == camera.path && isRunning()) return;
    stop();
    m_currentDevice = camera.path;  // also when it fails to open: the bubble stays black
    if (!m_capture) {
        // Made at the first camera, so the media plugin loads only when used.
        MultimediaFactory *media = MultimediaModule::factory();
        if (!media) {
            logg(LogArea::recorder, QStringLiteral("webcam unavailable — camera:noMultimedia"));
            return;
        }
        m_capture = media->createCamera();
        m_capture->setCallbacks(
            {[inFlight = m_inFlight] { return !inFlight->exchange(true); },
             [this](const QImage &frame) { onFrame(frame); },
             [](int code) { logg(LogArea::recorder, QStringLiteral("webcam failed — camera:%1").arg(code)); }});
    }
    if (!m_capture->start(camera.path, camera.name)) {
        logg(LogArea::recorder, QStringLiteral("webcam unavailable — camera:notFound"));
        return;
    }
    m_running = true;
}

void QtCameraFeed::stop() {
    m_currentDevice.reset();
    m_running = false;
    if (m_capture) m_capture->stop();
}

bool QtCameraFeed::isRunning() const {
    return m_running && m_capture && m_capture->isActive();
}

QImage QtCameraFeed::squareOf(const QImage &frame, int side) {
    return WebcamFrame::bubbleImage(frame, side);
}

void QtCameraFeed::onFrame(const QImage &frame) {
    const QImage square = squareOf(frame, m_side.load());
    // With `this` as the context, the call is dropped if the feed goes first.
    QMetaObject::invokeMethod(
        this,
        [this, square] {
            m_inFlight->store(false);
            if (m_running) Q_EMIT frameReady(square);
        },
        Qt::QueuedConnection);
}
