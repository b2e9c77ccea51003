#pragma once

#include "platform/ScreenGrabber.h"

#include <QObject>
#include <QTimer>

#include <QImage>

#include <memory>
#include <vector>

// Pictures of the whole desktop through one frame stream kept open between
// captures. A stream grabs into shared memory it keeps: the first grab pays
// for mapping fresh pages (tens of milliseconds for a 4K desktop on a busy
// machine), later ones only for the copy the server makes. The stream is let
// go after a while without captures, so an idle application holds no frame.
// Main thread only, but for runGrab().
class DesktopFrames : public QObject {
    Q_OBJECT
public:
    static constexpr int kIdleReleaseMs = 60 * 1000;

    explicit DesktopFrames(ScreenGrabber &grabber, QObject *parent = nullptr);
    ~DesktopFrames() override;

    // The desktop now. The image shares the stream's memory: it stays valid
    // until the next grab() or release(); copy() what must be kept. RGB32
    // pixels come opaque: their padding byte is set in the stream's memory
    // (OpaquePixels). A null image when the screen cannot be grabbed (see
    // lastError()).
    DesktopSnapshot grab();
    // The same grab in three steps, for a caller that waits for the server's
    // copy on another thread: beginGrab() and finishGrab() on the main
    // thread, runGrab() on any one thread in between. Until finishGrab()
    // nothing else may use this object; the stream is not let go meanwhile.
    struct PendingGrab {
        DesktopSnapshot snapshot;
        FrameStream *stream = nullptr;
        GrabError error;
    };
    PendingGrab beginGrab();
    static void runGrab(PendingGrab &grab);
    DesktopSnapshot finishGrab(PendingGrab grab);
    GrabError lastError() const { return m_error; }
    // Opens the stream ahead of the first grab and has it do its one-time
    // work (on X11 the server fills the stream's shared memory once, which
    // is most of a first 4K grab), where opening bothers nobody; kept until
    // a grab uses it. Returns at once. No-op while holding a stream.
    void prepare();
    // Shows `source` of the last grab (root pixels) in the native window
    // `window` with `shades` over it, ahead of the window's own first paint,
    // also while that grab's frame is lent out (see handOver); false when
    // the stream cannot (see FrameStream::showLastFrame) or is gone.
    bool showFrozen(quint32 window, const QRect &source, const QList<FrameShade> &shades);
    // `part` (pixels of `frame`, the last grab's image) as an image of its
    // own that shares the stream's memory instead of copying it: the stream
    // is lent with it. While anything still holds the image, the next
    // grab() uses another stream; once every copy of it is gone the stream
    // comes back and serves grabs again, so a burst of captures alternates
    // between warm streams without copying a frame or mapping fresh memory.
    // The image may be kept as long as its holder likes and handed to any
    // thread; writing to it changes only its own pixels. Null when `part` is
    // not inside `frame`.
    QImage handOver(const QImage &frame, const QRect &part);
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
    // A stream whose last frame is lent out, with a copy of that frame: the
    // frame is back when this copy is the only one left.
    struct Loan {
        std::unique_ptr<FrameStream> stream;
        QRect area;
        QImage frame;
    };
    // Streams whose frames came back: the one for `area` becomes the stream
    // again, the others end. Streams still lent stay on loan.
    void collectReturned(const QRect &area);
    // Opens a stream of `area` unless the stream is already one.
    bool ensureStream(const QRect &area);
    // Ends the stream (m_stream, or one on loan).
    void endStream(std::unique_ptr<FrameStream> &stream);

    ScreenGrabber &m_grabber;
    std::unique_ptr<FrameStream> m_stream;
    std::vector<Loan> m_loans;
    QRect m_streamArea;
    // The stream that made the last grab, in m_stream or on loan; null once
    // it ended.
    const FrameStream *m_lastGrab = nullptr;
    GrabError m_error;
    QTimer m_idle;
    // Between beginGrab() and finishGrab(): the stream is read on another
    // thread, a release waits for the grab's end.
    bool m_grabRunning = false;
};
