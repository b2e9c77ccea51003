#pragma once

#include "scroll/ScrollFrameGrabber.h"

#include <QRect>

#include <chrono>
#include <functional>
#include <memory>

class ScreenGrabber;
class SerialQueue;

// Scroll Snip frames from the screen grabber: the selection converted to
// root-window pixels of its monitor and grabbed through one stream kept open
// until the capture ends, moved between the rectangles the capture asks for
// where the stream can (a screen cast shows the whole monitor), else opened
// afresh when the rectangle changes. A desktop whose sharing fails or is
// declined ends the capture: sourceFailure() tells why. Grabs run on a thread
// of their own so a display server that stops answering costs a capture at
// most `bound` (the capture then counts as failed); the cursor is never drawn.
// A grab that first opens its stream may take up to `openBound` instead:
// where the desktop asks the user which monitor to share (a Wayland portal's
// chooser), the first frame waits for that answer. A stream that opened
// but has sent no picture yet (a screen cast's first frame is late on a
// loaded machine) is waited on rather than opened again, up to
// `firstFrameLimit` from its opening; one that still sent nothing ends the
// capture with a notice. Only a stream that failed or ended is replaced.
class ScreenScrollFrameGrabber : public ScrollFrameGrabber {
public:
    // Makes the grabber on the grabbing thread, on first use.
    using GrabberFactory = std::function<std::unique_ptr<ScreenGrabber>()>;
    static constexpr std::chrono::milliseconds kDefaultBound{2000};
    static constexpr std::chrono::milliseconds kFirstFrameLimit{30000};

    explicit ScreenScrollFrameGrabber(GrabberFactory factory, std::chrono::milliseconds bound = kDefaultBound,
                                      std::chrono::milliseconds openBound = kDefaultBound,
                                      std::chrono::milliseconds firstFrameLimit = kFirstFrameLimit);
    ~ScreenScrollFrameGrabber() override;

    QImage captureImageFast(const CaptureContext &context, const QRectF &rect) override;
    std::chrono::milliseconds frameLag() const override { return m_lag; }
    std::optional<quint64> frameMark() override;
    bool waitForFrameAfter(quint64 mark, std::chrono::milliseconds timeout) override;
    QString sourceFailure() const override;
    void endCapture() override;
    void setFrameLag(std::chrono::milliseconds lag) { m_lag = lag; }

    // The root-window pixels grabbed for `rect`: its top-left corner rounded,
    // the size FrameCapture::captureSize() asks for.
    static QRect pixelRect(const CaptureContext &context, const QRectF &rect);

private:
    struct State;
    // Runs `work` on the grabbing thread; nullopt when it took longer than
    // `wait` (the work still finishes there).
    template <typename T>
    std::optional<T> onGrabThread(std::function<T(State &)> work, std::chrono::milliseconds wait);

    std::shared_ptr<State> m_state;
    std::chrono::milliseconds m_bound;
    std::chrono::milliseconds m_openBound;
    std::chrono::milliseconds m_lag{0};
    std::unique_ptr<SerialQueue> m_queue;
};
