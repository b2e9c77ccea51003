/*
 * Grabs one frame through a grabber, with a single pause and second attempt, and works out the
 * pixel size and monitor-relative position of a capture rectangle.
 */
#include "scroll/FrameCapture.h"

#include "support/Numeric.h"

#include <algorithm>
#include <thread>

namespace FrameCapture {

QSize captureSize(const QRectF &rect, double scale) {
    const int w = std::max(1, toIntClamped(rect.width() * scale, 1));
    const int h = std::max(1, toIntClamped(rect.height() * scale, 1));
    return {w, h};
}

QRectF sourceRect(const CaptureContext &context, const QRectF &rect) {
    return rect.translated(-context.displayOrigin);
}

QImage captureFrame(ScrollFrameGrabber &grabber, const CaptureContext &context, const QRectF &rect,
                    const std::function<void(std::chrono::milliseconds)> &sleep) {
    QImage image = grabber.captureImageFast(context, rect);
    if (image.isNull()) {
        // The desktop's sharing ended: a retry would fail the same way.
        if (!grabber.sourceFailure().isEmpty()) return {};
        // An empty function tests false, so without a `sleep` argument the calling thread itself
        // blocks for the pause.
        if (sleep)
            sleep(kRetryPause);
        else
            std::this_thread::sleep_for(kRetryPause);
        image = grabber.captureImageFast(context, rect);
        if (image.isNull()) return {};
    }
    // Only the ratio stored with the image changes; no pixel is resampled.
    image.setDevicePixelRatio(1.0);
    return image;
}

}  // namespace FrameCapture
