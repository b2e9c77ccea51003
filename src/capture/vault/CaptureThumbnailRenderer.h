#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "platform/media/MediaReadOptions.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// Renders the thumbnail of one vault capture: the image scaled down while
// it is decoded (a tall Scroll Snip never sits in memory at full size), or
// a frame of a recording. Runs on the thumbnail workers; safe to call on
// any number of threads at once.
namespace CaptureThumbnailRenderer {

// A recording's thumbnail shows it 1.5 s in, or half way through when it is
// shorter than 1.6 s (a 1.2 s clip at 0.6 s).
double videoFrameTime(std::optional<double> durationSeconds);

// The thumbnail of `record` no larger than maxPixelSize on either side (and
// never enlarged), its point size equal to its pixel size; nullopt when the
// file is missing, no regular file, unreadable or not what its kind says.
std::optional<QImage> generateThumbnail(const CaptureHistoryRecord &record, int maxPixelSize,
                                        const MediaReadOptions &options = {});
std::optional<QImage> generateImageThumbnail(const QString &path, int maxPixelSize);
std::optional<QImage> generateVideoThumbnail(const CaptureHistoryRecord &record, int maxPixelSize,
                                             const MediaReadOptions &options = {});

// `size` scaled down to fit a maxPixelSize square, keeping its shape, each
// side rounded (1500×30000 into 256 is 13×256); never enlarged.
QSize fittedSize(const QSize &size, int maxPixelSize);

// How many renders ran on the application's main thread so far (the
// benchmark checks that scrolling the vault never decodes there).
int rendersOnMainThread();

}  // namespace CaptureThumbnailRenderer
