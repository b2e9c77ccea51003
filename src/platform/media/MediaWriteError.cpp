/*
 * Builds error values that join what was being done with the system's own text for the code, and
 * turns FFmpeg's log level down.
 */
#include "platform/media/MediaWriteError.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <cstring>

MediaWriteError MediaWriteError::ffmpeg(int averror, const QString &what) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    return {QStringLiteral("ffmpeg"), averror, QStringLiteral("%1: %2").arg(what, QString::fromUtf8(text))};
}

MediaWriteError MediaWriteError::posix(int errnoValue, const QString &what) {
    return {QStringLiteral("posix"), errnoValue,
            QStringLiteral("%1: %2").arg(what, QString::fromUtf8(std::strerror(errnoValue)))};
}

void quietMediaLibraries() {
    // The initialiser of a static local runs once, even when several threads make the first call
    // together.
    static const bool done = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)done;
}
