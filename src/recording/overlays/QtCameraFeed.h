#pragma once

#include "recording/overlays/WebcamFeed.h"

#include <atomic>
#include <memory>
#include <optional>

class CameraCapture;

// WebcamFeed over Qt Multimedia's camera (through the multimedia plugin,
// loaded when the first camera starts). Frames are cut and scaled on the
// thread that delivers them; a frame that arrives while the last one is
// still on its way to the main thread is dropped, so a slow main thread
// never queues stale pictures. Without the plugin the bubble stays black
// and the log says why.
class QtCameraFeed : public WebcamFeed {
    Q_OBJECT
public:
    explicit QtCameraFeed(QObject *parent = nullptr);
    ~QtCameraFeed() override;

    void start(const VideoDeviceProbe::CaptureDevice &camera) override;
    void stop() override;
    bool isRunning() const override;
    void setFrameSide(int pixels) override { m_side.store(pixels); }

    // A camera picture as the bubble shows it (any thread).
    static QImage squareOf(const QImage &frame, int side);

private:
    void onFrame(const QImage &frame);

    std::unique_ptr<CameraCapture> m_capture;
    bool m_running = false;
    std::optional<QString> m_currentDevice;
    std::atomic<int> m_side{180};
    std::shared_ptr<std::atomic<bool>> m_inFlight = std::make_shared<std::atomic<bool>>(false);
};
