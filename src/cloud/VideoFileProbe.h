#pragma once

#include <QSizeF>
#include <QString>

#include <limits>
#include <optional>

// What a video file says about itself, as read by a media probe.
struct VideoFileFacts {
    double durationSeconds = std::numeric_limits<double>::quiet_NaN();
    bool hasVideoTrack = false;
    // The first video track's size as shown, after its rotation.
    QSizeF displaySize;
    // The first video track's nominal frame rate; 0 when unknown.
    double nominalFrameRate = 0;
};

// Reads a video file's duration, shown size and frame rate. Safe to call
// from any thread; may take a moment on a slow disk, so callers run it off
// the main thread.
class VideoFileProbe {
public:
    virtual ~VideoFileProbe() = default;
    // nullopt when the file cannot be read as media.
    virtual std::optional<VideoFileFacts> probe(const QString &path) const = 0;
};
