#pragma once

#include "cloud/VideoFileProbe.h"

#include <QString>

#include <optional>

// The resolution text, frame rate and whole-second duration a video upload
// is announced with.
struct VideoUploadParameters {
    QString resolution;
    int fps = 0;
    qint64 durationSeconds = 0;

    bool operator==(const VideoUploadParameters &) const = default;

    // For a file chosen from disk: the probe's facts (none when the file could
    // not be read), else the recording defaults of the settings
    // ("4k" → "4K", "1080" → "1080p").
    static VideoUploadParameters forFile(const std::optional<VideoFileFacts> &facts, const QString &defaultResolution,
                                         int defaultFps);
};
