#pragma once

#include <QString>

#include <optional>

// What tells one version of a video file from another without reading it:
// its size and its last modification time. A trim writes a new file over
// the old one, so both change; an unchanged file keeps both.
struct VideoFileStamp {
    qint64 size = 0;
    qint64 modifiedMs = 0;  // milliseconds since 1970 UTC

    bool operator==(const VideoFileStamp &) const = default;

    // The stamp of the file at `path` now; nullopt when it is no regular
    // file.
    static std::optional<VideoFileStamp> of(const QString &path);
};
