/*
 * Turns a media error into two texts: a sentence for the user, chosen by the code alone, and a
 * compact log string that also carries the system error.
 */
#include "platform/media/MediaError.h"

QString MediaError::description() const {
    switch (code) {
        case Code::none:
            return {};
        case Code::missing:
            return QStringLiteral("The file doesn't exist.");
        case Code::notRegularFile:
            return QStringLiteral("The path isn't a regular file.");
        case Code::unreadable:
            return QStringLiteral("The file can't be read. Check its permissions.");
        case Code::notMedia:
            return QStringLiteral("The file isn't a video Quibra can read, or it is damaged.");
        case Code::noVideo:
            return QStringLiteral("The file has no video track.");
        case Code::tooLarge:
            return QStringLiteral("The video's frames are too large to open.");
        case Code::decodeFailed:
            return QStringLiteral("The video's frames can't be decoded.");
        case Code::timedOut:
            return QStringLiteral("Reading the video took too long.");
        case Code::cancelled:
            return QStringLiteral("Reading the video was cancelled.");
    }
    return {};
}

QString MediaError::logText() const {
    // The number is the enumerator's position, so reordering Code changes what the logs mean. A
    // missing file with ENOENT (2) gives "media:1/errno:2"; the sign picks the suffix, as errno
    // values are positive and AVERROR values negative.
    QString text = QStringLiteral("media:%1").arg(static_cast<int>(code));
    if (systemError > 0) text += QStringLiteral("/errno:%1").arg(systemError);
    if (systemError < 0) text += QStringLiteral("/ffmpeg:%1").arg(systemError);
    return text;
}
