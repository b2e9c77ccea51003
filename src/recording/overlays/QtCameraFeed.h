#pragma once

#include "recording/overlays/WebcamFeed.h"

#include <atomic>
#include <memory>
#include <optional>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

// WebcamFeed over Qt Multimedia: QCamera on a capture session whose video
// sink hands each frame over. Frames are cut and scaled on the thread that
// delivers them; a frame that arrives while the last one is still on its
// way to the main thread is dropped, so a slow main thread never queues
// stale pictures. The capture session is made at the first camera and
// lives as long as the feed; the camera object only while a camera runs.
class QtCameraFeed : public WebcamFeed {
    Q_OBJECT
public:
    explicit QtCameraFeed(QObject *parent = nullptr);
    ~QtCameraFeed() override;

    void start(const VideoDeviceProbe::CaptureDevice &camera) override;
    void stop() override;
    bool isRunning() const override;
    void setFrameSide(int pixels) override { m_side.store(pixels); }

    // A camera frame as the bubble shows it (any thread).
    static QImage squareOf(const QVideoFrame &frame, int side);

private:
    void onFrame(const QVideoFrame &frame);

    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QCamera> m_camera;
    std::optional<QString> m_currentDevice;
    std::atomic<int> m_side{180};
    std::shared_ptr<std::atomic<bool>> m_inFlight = std::make_shared<std::atomic<bool>>(false);
};
