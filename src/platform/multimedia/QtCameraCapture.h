#pragma once

#include "platform/MultimediaModule.h"

#include <QObject>

#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

// CameraCapture over QCamera on a capture session whose video sink hands
// each frame over. The session lives as long as this object; the camera
// object only while a camera runs.
class QtCameraCapture : public QObject, public CameraCapture {
    Q_OBJECT
public:
    QtCameraCapture();
    ~QtCameraCapture() override;

    void setCallbacks(Callbacks callbacks) override;
    bool start(const QString &id, const QString &name) override;
    void stop() override;
    bool isActive() const override;

private:
    Callbacks m_callbacks;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QCamera> m_camera;
};
