#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// The picture file a portal hands back for a screenshot. It is read at once,
// since some backends write every screenshot to one fixed, world-readable
// path, and it is removed when it is a temporary file: one in a temporary
// folder. Only files owned by this user are read. A file the desktop saved
// elsewhere (the user's pictures) stays. Symbolic links are not followed.
class PortalImageFile {
public:
    struct Result {
        QImage image;
        QByteArray bytes;  // the file as read, when it held a PNG that decoded
        QString cause;     // why there is no image, for the log
        bool removed = false;
    };

    // `beforeDecode` sees a PNG file's bytes as soon as they are read.
    static Result take(const QUrl &uri, const QStringList &temporaryFolders = defaultTemporaryFolders(),
                       const std::function<void(const QByteArray &)> &beforeDecode = {});
    // The system's and this session's temporary folders.
    static QStringList defaultTemporaryFolders();

    // Screenshots larger than this are refused rather than read.
    static constexpr qint64 kMaxFileBytes = qint64(512) * 1024 * 1024;
};
