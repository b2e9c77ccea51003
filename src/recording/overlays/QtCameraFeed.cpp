#include "recording/overlays/QtCameraFeed.h"

#include "recording/overlays/WebcamFrame.h"
#include "recording/trim/MediaTrimPlayer.h"
#include "support/AppLog.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// The Qt camera for a device node: by id (the node on V4L2 backends), else
// by the driver's name.
std::optional<QCameraDevice> findCamera(const VideoDeviceProbe::CaptureDevice &camera) {
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    for (const QCameraDevice &input : inputs) {
        if (QString::fromUtf8(input.id()) == camera.path) return input;
    }
    for (const QCameraDevice &input : inputs) {
        if (input.description() == camera.name) return input;
    }
    return std::nullopt;
}

}  // namespace

QtCameraFeed::QtCameraFeed(QObject *parent) : WebcamFeed(parent) {
    // The same backend as the trim preview: FFmpeg opens V4L2 cameras.
    MediaTrimPlayer::preferFfmpegBackend();
}

QtCameraFeed::~QtCameraFeed() {
    stop();
    if (m_sink) m_sink->disconnect(this);
}

void QtCameraFeed::start(const VideoDeviceProbe::CaptureDevice &camera) {
    if (m_currentDevice == camera.path && m_camera && m_camera->isActive()) return;
    stop();
    if (!m_session) {
        // Made at the first camera, so the media backend loads only when used.
        m_session = std::make_unique<QMediaCaptureSession>();
        m_sink = std::make_unique<QVideoSink>();
        m_session->setVideoSink(m_sink.get());
        connect(
            m_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) { onFrame(frame); },
            Qt::DirectConnection);
    }
    m_currentDevice = camera.path;  // also when it fails to open: the bubble stays black
    const std::optional<QCameraDevice> device = findCamera(camera);
    if (!device) {
        logg(LogArea::recorder, QStringLiteral("webcam unavailable — camera:notFound"));
        return;
    }
    m_camera = std::make_unique<QCamera>(*device);
    connect(m_camera.get(), &QCamera::errorOccurred, this, [](QCamera::Error error, const QString &) {
        logg(LogArea::recorder, QStringLiteral("webcam failed — camera:%1").arg(int(error)));
    });
    m_session->setCamera(m_camera.get());
    m_camera->start();
}

void QtCameraFeed::stop() {
    m_currentDevice.reset();
    if (!m_camera) return;
    m_camera->stop();
    m_session->setCamera(nullptr);
    m_camera.reset();
}

bool QtCameraFeed::isRunning() const {
    return m_camera && m_camera->isActive();
}

QImage QtCameraFeed::squareOf(const QVideoFrame &frame, int side) {
    return WebcamFrame::bubbleImage(frame.toImage(), side);
}

void QtCameraFeed::onFrame(const QVideoFrame &frame) {
    if (!frame.isValid() || m_inFlight->exchange(true)) return;
    const QImage square = squareOf(frame, m_side.load());
    // With `this` as the context, the call is dropped if the feed goes first.
    QMetaObject::invokeMethod(
        this,
        [this, square] {
            m_inFlight->store(false);
            if (m_camera) Q_EMIT frameReady(square);
        },
        Qt::QueuedConnection);
}
