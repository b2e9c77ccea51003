#pragma once

#include "platform/ScreenGrabber.h"

#include <QObject>
#include <QTimer>

#include <memory>

// Pictures of the whole desktop through one frame stream kept open between
// captures. A stream grabs into shared memory it keeps: the first grab pays
// for mapping fresh pages (tens of milliseconds for a 4K desktop on a busy
// machine), later ones only for the copy the server makes. The stream is let
// go after a while without captures, so an idle application holds no frame.
// Main thread only.
class DesktopFrames : public QObject {
    Q_OBJECT
public:
    static constexpr int kIdleReleaseMs = 60 * 1000;

    explicit DesktopFrames(ScreenGrabber &grabber, QObject *parent = nullptr);
    ~DesktopFrames() override;

    // The desktop now. The image shares the stream's memory: it stays valid
    // until the next grab() or release(); copy() what must be kept. A null
    // image when the screen cannot be grabbed (see lastError()).
    DesktopSnapshot grab();
    GrabError lastError() const { return m_error; }
    // Keeps the stream while a grab's image is in use (an area selection).
    void keep() { m_idle.stop(); }
    // Lets the stream go once no capture asked for it for a while.
    void releaseLater() { m_idle.start(); }
    // Lets the stream go now (and its memory with it).
    void release();
    bool isHolding() const { return m_stream != nullptr; }

Q_SIGNALS:
    // The stream was let go: whatever was kept warm with it may go too.
    void released();

private:
    ScreenGrabber &m_grabber;
    std::unique_ptr<FrameStream> m_stream;
    QRect m_streamArea;
    GrabError m_error;
    QTimer m_idle;
};
