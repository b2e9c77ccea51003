#include "scroll/ScreenScrollFrameGrabber.h"

#include "platform/ScreenGrabber.h"
#include "scroll/FrameCapture.h"
#include "support/AppLog.h"
#include "support/Numeric.h"
#include "support/SerialQueue.h"

#include <future>

struct ScreenScrollFrameGrabber::State {
    GrabberFactory factory;
    std::unique_ptr<ScreenGrabber> grabber;
    std::unique_ptr<FrameStream> stream;
    QRect streamArea;

    QImage grab(const QRect &area) {
        if (!grabber) grabber = factory ? factory() : nullptr;
        if (!grabber) return {};
        if (!stream || streamArea != area) {
            stream = grabber->openStream(GrabTarget::ofArea(area), false);
            streamArea = area;
        }
        QImage image = stream ? stream->grabFrame() : QImage();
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

ScreenScrollFrameGrabber::ScreenScrollFrameGrabber(GrabberFactory factory, std::chrono::milliseconds bound)
    : m_state(std::make_shared<State>()),
      m_bound(bound),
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
    if (result.wait_for(m_bound) != std::future_status::ready) {
        logg(LogArea::capture,
             QStringLiteral("frame grab — no answer from the display within %1ms").arg(qint64(m_bound.count())));
        return {};
    }
    QImage image = result.get();
    if (!image.isNull() && image.size() != area.size()) {
        // Part of the rectangle is off the screen: the frames would not line up.
        return {};
    }
    return image;
}
