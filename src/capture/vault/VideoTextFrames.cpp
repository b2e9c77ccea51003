#include "capture/vault/VideoTextFrames.h"

#include "capture/vault/CaptureThumbnailRenderer.h"
#include "platform/media/VideoFrameGrabber.h"

namespace {

// A key frame within a second of the time will do, as for the thumbnail.
constexpr double kTolerance = 1.0;

}  // namespace

std::optional<QImage> VideoTextFrames::frameForText(const QString &path) {
    auto grabber = VideoFrameGrabber::open(path);
    if (!grabber) return std::nullopt;
    const double time = CaptureThumbnailRenderer::videoFrameTime(grabber->info().durationSeconds);
    // Full size: small text needs every pixel.
    const auto frame = grabber->frameAt(time, {QSize(), kTolerance, kTolerance});
    if (!frame) return std::nullopt;
    return frame->image;
}
