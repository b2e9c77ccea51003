#pragma once

#include "platform/ScreenGrabber.h"
#include "platform/portal/PipeWireFrameReceiver.h"
#include "platform/portal/PortalScreenCast.h"

#include <QRect>
#include <QSize>

#include <memory>

// Frames of an area cut from a screen cast of the monitor it lies on (the
// recording and Scroll Snip path of a Wayland session), or the whole frames
// of a window cast. The cast runs from
// open() to the stream's end; a frame is the newest picture the compositor
// sent (it sends one only when the screen changes), so a grab waits only for
// the first.
class PortalCastStream : public FrameStream {
public:
    struct Options {
        PortalScreenCast::Options cast;
        QRect area;     // what to cut out, in the desktop's layout; empty: whole frames
        QRect monitor;  // the monitor under it, when the portal names no position
        int firstFrameTimeoutMs = 10000;
    };

    // Starts the cast and its PipeWire stream; null with `error` set when
    // the portal or PipeWire refuses. `restoreToken` receives the token for
    // the next cast.
    static std::unique_ptr<PortalCastStream> open(const Options &options, GrabError *error, QString *restoreToken);

    QImage grabFrame() override;
    GrabError lastError() const override { return m_error; }
    // Any area of the shared monitor; a window cast has no areas to move to.
    bool retarget(const QRect &area) override;
    std::optional<quint64> newestFrame() const override { return m_receiver.latest().serial; }
    bool waitForFrameAfter(quint64 mark, int timeoutMs) override;
    bool awaitingFirstFrame() const override { return m_receiver.latest().serial == 0 && !m_receiver.ended(); }

    // The part of a frame of `frameSize` showing `area`, for a stream that
    // shows `streamArea` of the desktop (scaled when the frame is not that
    // size). Empty when the area is not on that monitor.
    static QRect frameCrop(const QRect &streamArea, const QSize &frameSize, const QRect &area);

private:
    PortalCastStream() = default;

    std::unique_ptr<PortalScreenCast> m_cast;
    PipeWireFrameReceiver m_receiver;
    QRect m_streamArea;
    QRect m_area;
    int m_firstFrameTimeoutMs = 0;
    QImage m_frame;
    GrabError m_error;
};
