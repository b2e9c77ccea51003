#include "capture/vault/CaptureThumbnailRenderer.h"

#include "capture/vault/ImageFileReader.h"
#include "capture/vault/PngReducedReader.h"
#include "capture/vault/VaultFiles.h"
#include "platform/media/VideoFrameGrabber.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace CaptureThumbnailRenderer {

namespace {

// A recording's thumbnail may come from any frame within a second of the
// chosen time: a nearby key frame saves decoding and looks the same.
constexpr double kFrameTolerance = 1.0;

std::atomic<int> g_mainThreadRenders{0};

void noteThread() {
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) g_mainThreadRenders.fetch_add(1);
}

}  // namespace

double videoFrameTime(std::optional<double> durationSeconds) {
    if (durationSeconds && std::isfinite(*durationSeconds) && *durationSeconds > 0 && *durationSeconds < 1.6) {
        return *durationSeconds / 2;
    }
    return 1.5;
}

std::optional<QImage> generateThumbnail(const CaptureHistoryRecord &record, int maxPixelSize,
                                        const MediaReadOptions &options) {
    if (record.kind == CaptureHistoryKind::video) return generateVideoThumbnail(record, maxPixelSize, options);
    return generateImageThumbnail(record.filePath, maxPixelSize);
}

std::optional<QImage> generateImageThumbnail(const QString &path, int maxPixelSize) {
    noteThread();
    if (maxPixelSize <= 0) return std::nullopt;
    QFile file;
    if (!VaultFiles::openRegularFile(path, file)) return std::nullopt;
    // A PNG (every screenshot and Scroll Snip the app stores) is read
    // straight down to the thumbnail's size.
    const bool png = ImageFileReader::isPng(file.peek(8));
    if (png) {
        const auto fit = [maxPixelSize](const QSize &stored) { return fittedSize(stored, maxPixelSize); };
        if (std::optional<QImage> reduced = PngReducedReader::read(file, fit)) return reduced;
        if (!ImageFileReader::pngChunksPlausible(file)) return std::nullopt;
    }
    QImageReader reader(&file, png ? QByteArray("png") : QByteArray());
    // Told the format, the reader would still load every image format
    // plugin first to ask whether it reads it.
    reader.setAutoDetectImageFormat(!png);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty()) return std::nullopt;
    // Only JPEG decodes at a smaller size; every other format (PNG among
    // them) is decoded whole and then scaled: past the bound the record
    // keeps its placeholder instead.
    if (reader.format() != "jpeg" && !ImageFileReader::fitsWholeDecode(stored)) return std::nullopt;
    // The box applies to the image as shown; the reader scales before it
    // turns, so a quarter-turned photo gets the box on its sides swapped.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize shown = turned ? stored.transposed() : stored;
    const QSize target = fittedSize(shown, maxPixelSize);
    if (target != shown) reader.setScaledSize(turned ? target.transposed() : target);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    image.setDevicePixelRatio(1.0);
    return image;
}

std::optional<QImage> generateVideoThumbnail(const CaptureHistoryRecord &record, int maxPixelSize,
                                             const MediaReadOptions &options) {
    noteThread();
    if (record.kind != CaptureHistoryKind::video || maxPixelSize <= 0) return std::nullopt;
    auto grabber = VideoFrameGrabber::open(record.filePath, options);
    if (!grabber) return std::nullopt;
    const double time = videoFrameTime(grabber->info().durationSeconds);
    const auto frame = grabber->frameAt(time, {QSize(maxPixelSize, maxPixelSize), kFrameTolerance, kFrameTolerance});
    if (!frame) return std::nullopt;
    return frame->image;
}

QSize fittedSize(const QSize &size, int maxPixelSize) {
    if (maxPixelSize <= 0 || (size.width() <= maxPixelSize && size.height() <= maxPixelSize)) return size;
    const double scale = static_cast<double>(maxPixelSize) / std::max(size.width(), size.height());
    return QSize(std::max(1, static_cast<int>(std::lround(size.width() * scale))),
                 std::max(1, static_cast<int>(std::lround(size.height() * scale))));
}

int rendersOnMainThread() {
    return g_mainThreadRenders.load();
}

}  // namespace CaptureThumbnailRenderer
