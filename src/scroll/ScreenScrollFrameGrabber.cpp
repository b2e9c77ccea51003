#include "scroll/ScreenScrollFrameGrabber.h"

#include "core/ScreenSharingNotice.h"
#include "platform/ScreenGrabber.h"
#include "scroll/FrameCapture.h"
#include "support/AppLog.h"
#include "support/Numeric.h"
#include "support/SerialQueue.h"

#include <atomic>
#include <future>
#include <mutex>

struct ScreenScrollFrameGrabber::State {
    GrabberFactory factory;
    std::unique_ptr<ScreenGrabber> grabber;
    std::unique_ptr<FrameStream> stream;
    QRect streamArea;
    std::chrono::milliseconds firstFrameLimit{kFirstFrameLimit};
    std::chrono::steady_clock::time_point streamOpened;
    // Set while a grab opens its stream and waits for the stream's first
    // frame: the desktop may be asking the user first.
    std::atomic<bool> opening{false};
    // The desktop's sharing failed for this capture: told to the user, and
    // no more streams are asked for until the capture ends.
    mutable std::mutex failureLock;
    QString failure;

    QString sourceFailure() const {
        std::lock_guard lock(failureLock);
        return failure;
    }

    // A stream for `area`: the open one when it can show the area too (the
    // page and the scrollbar strip beside it come from one screen cast),
    // else a new one.
    bool useStream(const QRect &area) {
        if (stream && (streamArea == area || stream->retarget(area))) {
            streamArea = area;
            return true;
        }
        opening = true;
        stream = grabber->openStream(GrabTarget::ofArea(area), false);
        streamArea = area;
        streamOpened = std::chrono::steady_clock::now();
        if (stream) return true;
        // Where opening asks the desktop (a portal's screen cast), a refusal
        // or failure of its sharing ends the capture: stills through the same
        // desktop would fail alike or show progress the capture cannot keep.
        const auto sharing = ScreenSharingNotice::failureOf(grabber->lastError());
        if (!grabber->opensStreamsSilently() && sharing) fail(ScreenSharingNotice::body(*sharing));
        return false;
    }

    void fail(const QString &notice) {
        std::lock_guard lock(failureLock);
        failure = notice;
    }

    // The open stream's picture. One that has sent none yet is alive (no
    // error, no end): its first is awaited up to the limit from its
    // opening, since a second stream would ask the desktop for a second
    // cast and wait as long. Past the limit the capture ends with a notice.
    QImage streamFrame() {
        QImage image = stream->grabFrame();
        if (!image.isNull() || !stream->awaitingFirstFrame()) return image;
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - streamOpened);
        const auto left = firstFrameLimit - waited;
        logg(LogArea::capture,
             QStringLiteral("frame grab — the screen cast has sent no picture in %1ms; waiting up to %2ms more")
                 .arg(waited.count())
                 .arg(std::max<long long>(0, left.count())));
        opening = true;
        if (left.count() > 0 && stream->waitForFrameAfter(0, int(left.count()))) return stream->grabFrame();
        if (!stream->awaitingFirstFrame()) return {};  // it ended meanwhile: opened afresh
        logg(LogArea::capture, QStringLiteral("frame grab — the screen cast sent no picture in %1ms; capture ended")
                                   .arg(firstFrameLimit.count()));
        fail(ScreenSharingNotice::body(ScreenSharingNotice::Failure::noPicture));
        return {};
    }

    QImage grab(const QRect &area) {
        if (!grabber) grabber = factory ? factory() : nullptr;
        if (!grabber || !sourceFailure().isEmpty()) return {};
        QImage image = useStream(area) ? streamFrame() : QImage();
        opening = false;
        if (!sourceFailure().isEmpty()) {
            logg(LogArea::capture, QStringLiteral("frame grab — the desktop's screen sharing ended the capture"));
            return {};
        }
        if (image.isNull()) {
            // A stream that failed or ended is opened afresh next time (a
            // desktop's screen cast: a second session on the bus).
            if (stream)
                logg(LogArea::capture,
                     QStringLiteral("frame grab — the open stream gave no frame (%1); it is opened afresh")
                         .arg(safeLogDescription(QStringLiteral("FrameStream"),
                                                 static_cast<long long>(stream->lastError().code))));
            stream.reset();
            image = grabber->grab(GrabTarget::ofArea(area), false);
        }
        if (image.isNull()) {
            logg(LogArea::capture, safeLogDescription(QStringLiteral("ScreenGrabber"),
                                                      static_cast<long long>(grabber->lastError().code)));
            return {};
        }
        // The stream's memory is reused by its next grab: the frame gets its own.
        QImage frame = image.copy();
        frame.setDevicePixelRatio(1.0);
        return frame;
    }

    void endCapture() {
        stream.reset();
        streamArea = {};
        std::lock_guard lock(failureLock);
        failure.clear();
    }
};

ScreenScrollFrameGrabber::ScreenScrollFrameGrabber(GrabberFactory factory, std::chrono::milliseconds bound,
                                                   std::chrono::milliseconds openBound,
                                                   std::chrono::milliseconds firstFrameLimit)
    : m_state(std::make_shared<State>()),
      m_bound(bound),
      m_openBound(std::max(bound, openBound)),
      m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.quibra.scroll.grab"))) {
    m_state->factory = std::move(factory);
    m_state->firstFrameLimit = firstFrameLimit;
}

ScreenScrollFrameGrabber::~ScreenScrollFrameGrabber() {
    // The queue finishes the grab under way; its grabber goes on that thread.
    m_queue->async([state = m_state] {
        state->stream.reset();
        state->grabber.reset();
    });
    m_queue.reset();
}

QString ScreenScrollFrameGrabber::sourceFailure() const {
    return m_state->sourceFailure();
}

void ScreenScrollFrameGrabber::endCapture() {
    m_queue->async([state = m_state] { state->endCapture(); });
}

template <typename T>
std::optional<T> ScreenScrollFrameGrabber::onGrabThread(std::function<T(State &)> work,
                                                        std::chrono::milliseconds wait) {
    auto done = std::make_shared<std::promise<T>>();
    std::future<T> result = done->get_future();
    m_queue->async([state = m_state, work = std::move(work), done] { done->set_value(work(*state)); });
    if (result.wait_for(wait) != std::future_status::ready) return std::nullopt;
    return result.get();
}

std::optional<quint64> ScreenScrollFrameGrabber::frameMark() {
    const auto mark = onGrabThread<std::optional<quint64>>(
        [](State &state) { return state.stream ? state.stream->newestFrame() : std::nullopt; }, m_bound);
    return mark.value_or(std::nullopt);
}

bool ScreenScrollFrameGrabber::waitForFrameAfter(quint64 mark, std::chrono::milliseconds timeout) {
    const auto came = onGrabThread<bool>(
        [mark, timeout](State &state) {
            return state.stream && state.stream->waitForFrameAfter(mark, int(timeout.count()));
        },
        timeout + m_bound);
    return came.value_or(false);
}

QRect ScreenScrollFrameGrabber::pixelRect(const CaptureContext &context, const QRectF &rect) {
    const QPointF topLeft = context.displayOrigin + (rect.topLeft() - context.displayOrigin) * context.scale;
    return {QPoint(toIntClamped(topLeft.x()), toIntClamped(topLeft.y())),
            FrameCapture::captureSize(rect, context.scale)};
}

QImage ScreenScrollFrameGrabber::captureImageFast(const CaptureContext &context, const QRectF &rect) {
    const QRect area = pixelRect(context, rect);
    auto done = std::make_shared<std::promise<QImage>>();
    std::future<QImage> result = done->get_future();
    m_queue->async([state = m_state, area, done] { done->set_value(state->grab(area)); });
    bool ready = result.wait_for(m_bound) == std::future_status::ready;
    if (!ready && m_state->opening && m_openBound > m_bound) {
        logg(LogArea::capture, QStringLiteral("frame grab — waiting for the desktop to share the screen"));
        ready = result.wait_for(m_openBound - m_bound) == std::future_status::ready;
    }
    if (!ready) {
        const qint64 waited = (m_state->opening ? m_openBound : m_bound).count();
        logg(LogArea::capture, QStringLiteral("frame grab — no answer from the display within %1ms").arg(waited));
        return {};
    }
    QImage image = result.get();
    if (!image.isNull() && image.size() != area.size()) {
        // Part of the rectangle is off the screen: the frames would not line up.
        return {};
    }
    return image;
}
