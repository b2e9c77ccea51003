/*
 * Runs the media layer's probe on a path and copies its result into plain facts; a failed probe
 * becomes a log line and an empty optional.
 */
#include "app/MediaVideoFileProbe.h"

#include "platform/media/VideoProbe.h"
#include "support/AppLog.h"

std::optional<VideoFileFacts> MediaVideoFileProbe::probe(const QString &path) const {
    const auto result = VideoProbe::probe(path);
    if (!result) {
        logg(LogArea::cloud, "video probe failed — " + result.error().logText());
        return std::nullopt;
    }
    VideoFileFacts facts;
    // A duration the probe could not tell leaves the field at its default.
    if (result->durationSeconds) facts.durationSeconds = *result->durationSeconds;
    facts.hasVideoTrack = result->hasVideo;
    facts.displaySize = QSizeF(result->displaySize);
    facts.nominalFrameRate = result->frameRate.value_or(0.0);
    return facts;
}
