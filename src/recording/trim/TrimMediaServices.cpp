/*
 * Builds the service bundle for one recording: a player and exporter owned by the bundle, and two
 * reading functions. These capture nothing and open the file by the path given on each call, so
 * they share no state with the bundle when run on a worker.
 */
#include "recording/trim/TrimMediaServices.h"

#include "platform/MultimediaModule.h"
#include "platform/media/VideoFrameGrabber.h"
#include "platform/media/VideoProbe.h"
#include "recording/trim/MediaTrimPlayer.h"
#include "recording/trim/VideoTrimExporter.h"

namespace TrimMediaServices {

TrimServices make(const QString &path, std::function<void(const QString &, const QString &)> notify) {
    TrimServices services;
    services.player = std::make_unique<MediaTrimPlayer>(path);
    services.exporter = std::make_unique<VideoTrimExporter>();
    // From here on only services.notify may be called, since the parameter has been moved from.
    services.notify = std::move(notify);
    // The preview still shows the frame at each seek; the user learns why
    // it doesn't play.
    if (!MultimediaModule::isLoaded() && services.notify)
        services.notify(QStringLiteral("Video Playback Unavailable"), MultimediaModule::unusableReason());
    services.probeDuration = [](const QString &file) -> std::optional<double> {
        const auto info = VideoProbe::probe(file);
        if (!info) return std::nullopt;
        return info->durationSeconds;
    };
    services.grabFrames = [](const QString &file, const std::vector<double> &seconds, const std::atomic_bool &cancel,
                             const std::function<void(int, const QImage &)> &deliver) {
        auto grabber = VideoFrameGrabber::open(file);
        if (!grabber) return;
        VideoFrameGrabber::Request request;
        request.maxSize = QSize(200, 130);
        request.toleranceBefore = request.toleranceAfter = 0.4;
        // The cancel flag is read before each frame, so a frame already being read is still
        // delivered. A failed frame leaves a gap in the indexes: if 1 fails, 0 and 2 keep their
        // numbers.
        for (size_t i = 0; i < seconds.size() && !cancel.load(); ++i) {
            if (auto frame = grabber->frameAt(seconds[i], request)) deliver(int(i), frame->image);
        }
    };
    return services;
}

}  // namespace TrimMediaServices
