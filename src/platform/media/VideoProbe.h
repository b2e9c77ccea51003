#pragma once

#include "platform/media/MediaError.h"
#include "platform/media/MediaReadOptions.h"
#include "platform/media/VideoOrientation.h"

#include <QSize>
#include <QString>

#include <optional>

// What a video file holds, read from its container header (no frame is
// decoded for files whose header names the frame size, as MP4 does). Safe
// to call from any thread; calls are independent of each other.
namespace VideoProbe {

struct Info {
    // Length of the whole file in seconds; nullopt when the container does
    // not say.
    std::optional<double> durationSeconds;
    bool hasVideo = false;
    bool hasAudio = false;
    // Of the first video track (all empty without one): the size frames are
    // stored at, the size they are shown at after the track's rotation, and
    // the average frame rate.
    QSize storedSize;
    QSize displaySize;
    VideoOrientation orientation;
    std::optional<double> frameRate;
    // The rate its frame times are laid out on (FFmpeg's r_frame_rate): a
    // take that dropped frames on a busy machine averages fewer frames a
    // second than it was recorded at, but keeps its times on that grid.
    std::optional<double> baseFrameRate;
};

// Errors: missing, notRegularFile, unreadable, notMedia (not an accepted
// container, damaged or cut short before its index), timedOut, cancelled.
// A file with audio only is no error: it gives hasVideo false.
MediaResult<Info> probe(const QString &path, const MediaReadOptions &options = {});

}  // namespace VideoProbe
