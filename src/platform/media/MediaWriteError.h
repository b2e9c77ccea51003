#pragma once

#include <QString>

// Why writing or converting media failed: a domain and a code for the log ("ffmpeg" with
// an AVERROR value, "posix" with an errno), and a cause for developers.
struct MediaWriteError {
    QString domain;
    int code = 0;
    QString cause;

    bool isError() const { return !domain.isEmpty(); }

    // An FFmpeg return value, with what was being done.
    static MediaWriteError ffmpeg(int averror, const QString &what);
    static MediaWriteError posix(int errnoValue, const QString &what);
};

// FFmpeg prints its progress and warnings on stderr; only errors are kept.
// Called by every entry point of this layer; cheap after the first call.
void quietMediaLibraries();
