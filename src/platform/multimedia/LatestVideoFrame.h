#pragma once

#include <QImage>
#include <QVideoFrame>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The newest frame a player's video sink handed over, turned into a picture
// on a worker and shown on the main thread. Frames go one at a time: a
// frame that comes while another is being converted replaces the one
// waiting, and a picture that comes while another waits for the main thread
// replaces it. Queued one event per frame, they would pile up while the
// main thread is busy (each holding a decoded picture: a 60 s 1080p take's
// preview grew past 900 MiB on a loaded machine); the picture shown is the
// newest either way. The conversion stays off the main thread: Qt's own
// (QVideoFrame::toImage) draws through OpenGL, which on a machine without a
// graphics card loads the software renderer on first use and runs it for
// every frame.
class LatestVideoFrame {
public:
    // Main thread: where pictures go; none are converted while it is empty.
    // Cleared when the player goes: pictures on their way then go nowhere.
    static void setShow(const std::shared_ptr<LatestVideoFrame> &latest, std::function<void(const QImage &)> show);
    // On the thread the sink hands frames over on.
    static void put(const std::shared_ptr<LatestVideoFrame> &latest, const QVideoFrame &frame);

private:
    // On a worker: converts until no frame waits.
    void convertWaiting(const std::shared_ptr<LatestVideoFrame> &self);
    // Main thread.
    void deliver();

    std::mutex m_mutex;
    std::optional<QVideoFrame> m_frame;  // waiting for the worker
    bool m_converting = false;
    std::optional<QImage> m_picture;           // waiting for the main thread
    std::optional<QVideoFrame> m_unconverted;  // a format left to Qt's conversion
    bool m_posted = false;
    std::atomic_bool m_wanted{false};
    std::function<void(const QImage &)> m_show;  // main thread only
};
