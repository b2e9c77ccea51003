#include "platform/multimedia/QtCameraCapture.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <optional>

namespace {

// The Qt camera for a device node: by id (the node on V4L2 backends), else
// by the driver's name.
std::optional<QCameraDevice> findCamera(const QString &id, const QString &name) {
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    for (const QCameraDevice &input : inputs) {
        if (QString::fromUtf8(input.id()) == id) return input;
    }
    for (const QCameraDevice &input : inputs) {
        if (input.description() == name) return input;
    }
    return std::nullopt;
}

}  // namespace

QtCameraCapture::QtCameraCapture()
    : m_session(std::make_unique<QMediaCaptureSession>()), m_sink(std::make_unique<QVideoSink>()) {
    m_session->setVideoSink(m_sink.get());
    // Converted on the delivering thread, and only when the receiver has
    // room for another frame.
    connect(
        m_sink.get(), &QVideoSink::videoFrameChanged, this,
        [this](const QVideoFrame &frame) {
            if (!frame.isValid() || !m_callbacks.frameArrived) return;
            if (m_callbacks.wantsFrame && !m_callbacks.wantsFrame()) return;
            m_callbacks.frameArrived(frame.toImage());
        },
        Qt::DirectConnection);
}

QtCameraCapture::~QtCameraCapture() {
    stop();
    m_sink->disconnect(this);
}

void QtCameraCapture::setCallbacks(Callbacks callbacks) {
    m_callbacks = std::move(callbacks);
}

bool QtCameraCapture::start(const QString &id, const QString &name) {
    stop();
    const std::optional<QCameraDevice> device = findCamera(id, name);
    if (!device) return false;
    m_camera = std::make_unique<QCamera>(*device);
    connect(m_camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &) {
        if (m_callbacks.failed) m_callbacks.failed(int(error));
    });
    m_session->setCamera(m_camera.get());
    m_camera->start();
    return true;
}

void QtCameraCapture::stop() {
    if (!m_camera) return;
    m_camera->stop();
    m_session->setCamera(nullptr);
    m_camera.reset();
}

bool QtCameraCapture::isActive() const {
    return m_camera && m_camera->isActive();
}
