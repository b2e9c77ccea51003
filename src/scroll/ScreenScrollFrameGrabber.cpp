#include "scroll/ScreenScrollFrameGrabber.h"

#include "platform/ScreenGrabber.h"
#include "scroll/FrameCapture.h"
#include "support/AppLog.h"
#include "support/Numeric.h"
#include "support/SerialQueue.h"

#include <atomic>
#include <future>

struct ScreenScrollFrameGrabber::State {
    GrabberFactory factory;
    std::unique_ptr<ScreenGrabber> grabber;
    std::unique_ptr<FrameStream> stream;
    QRect streamArea;
    // Set while a grab opens its stream and waits for the stream's first
    // frame: the desktop may be asking the user first.
    std::atomic<bool> opening{false};

    QImage grab(const QRect &area) {
        if (!grabber) grabber = factory ? factory() : nullptr;
        if (!grabber) return {};
        if (!stream || streamArea != area) {
            opening = true;
            stream = grabber->openStream(GrabTarget::ofArea(area), false);
            streamArea = area;
        }
        QImage image = stream ? stream->grabFrame() : QImage();
        opening = false;
        if (image.isNull()) {
            // A stream that failed once is opened afresh next time.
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
};

ScreenScrollFrameGrabber::ScreenScrollFrameGrabber(GrabberFactory factory, std::chrono::milliseconds bound,
                                                   std::chrono::milliseconds openBound)
    : m_state(std::make_shared<State>()),
      m_bound(bound),
      m_openBound(std::max(bound, openBound)),
      m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.quibra.scroll.grab"))) {
    m_state->factory = std::move(factory);
}

ScreenScrollFrameGrabber::~ScreenScrollFrameGrabber() {
    // The queue finishes the grab under way; its grabber goes on that thread.
    m_queue->async([state = m_state] {
        state->stream.reset();
        state->grabber.reset();
    });
    m_queue.reset();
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
