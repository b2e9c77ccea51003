#pragma once

#include "scroll/CaptureContext.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <chrono>
#include <optional>

// One still capture of a screen rectangle at the monitor's pixel resolution,
// without the cursor and without the excluded processes' windows. The screen
// backend implements it; tests hand in fakes. Implementations block until the
// capture finished (or failed, after a bounded wait of their own) and are only
// called from background threads.
class ScrollFrameGrabber {
public:
    virtual ~ScrollFrameGrabber() = default;

    // `rect` is in points, global top-left coordinates. The image is exactly
    // FrameCapture::captureSize(rect, context.scale) pixels; a null image
    // means the capture failed.
    virtual QImage captureImageFast(const CaptureContext &context, const QRectF &rect) = 0;

    // How long after the screen changed a grab may still show it as it was.
    // Zero for a grab of the screen itself; a desktop's screen cast delivers
    // its frames through the compositor and PipeWire, later under load.
    virtual std::chrono::milliseconds frameLag() const { return std::chrono::milliseconds(0); }

    // For frames that come only as the screen changes (a desktop's screen
    // cast): the number of the newest frame received so far, which later
    // frames exceed. Nullopt where each grab reads the screen as it is now.
    virtual std::optional<quint64> frameMark() { return std::nullopt; }
    // Waits up to `timeout` for a frame numbered after `mark`; false when
    // none came: nothing on the monitor changed meanwhile.
    virtual bool waitForFrameAfter(quint64 mark, std::chrono::milliseconds timeout) {
        (void)mark;
        (void)timeout;
        return false;
    }

    // Why frames stopped for good (the desktop's screen sharing failed, was
    // declined or did not answer), as the user reads it; empty while frames
    // may still come. A capture that finds it set ends at once with it.
    virtual QString sourceFailure() const { return {}; }
    // The capture ended: what was kept open for it (a desktop's screen cast,
    // whose indicator stays while it runs) is closed, and the next capture
    // starts afresh. Returns at once.
    virtual void endCapture() {}
};
