#include "platform/desktop/TrashMover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace TrashMover {

namespace {

// Qt names the entry "<name>.trashinfo" and adds a counter when the name is
// taken; keep room for both within one file-name component.
constexpr int kInfoSuffixRoom = 10 + 12;

Result failure(const QString &domain, int code) {
    Result r;
    r.errorDomain = domain;
    r.errorCode = code;
    return r;
}

QString homeTrash() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data)) data = QDir::homePath() + "/.local/share";
    return QDir::cleanPath(data) + "/Trash";
}

// A rename out of a folder needs write access to it; Qt only reports that
// the move failed, so the reason is found here first.
int folderWriteError(const QString &folder) {
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0) return 0;
    return errno == EACCES || errno == EPERM || errno == EROFS ? errno : 0;
}

}  // namespace

bool Result::permissionDenied() const {
    return errorDomain == QLatin1String("POSIX") && (errorCode == EACCES || errorCode == EPERM || errorCode == EROFS);
}

Result moveToTrash(const QString &path) {
    const QFileInfo info(path);
    if (QFile::encodeName(info.fileName()).size() + kInfoSuffixRoom > NAME_MAX) {
        return failure(QStringLiteral("POSIX"), ENAMETOOLONG);
    }
    // The home Trash is created on demand, as the freedesktop.org Trash rules
    // ask; if that is impossible Qt would fall back to a relative folder.
    const QString trash = homeTrash();
    QDir().mkpath(trash + "/files");
    QDir().mkpath(trash + "/info");

    QFile file(path);
    if (!file.moveToTrash()) {
        for (const QString &folder : {info.absolutePath(), trash + "/files"}) {
            if (const int denied = folderWriteError(folder)) return failure(QStringLiteral("POSIX"), denied);
        }
        return failure(QStringLiteral("QFileDevice"), file.error());
    }
    const QString landed = file.fileName();
    if (QDir::isAbsolutePath(landed)) {
        Result ok;
        ok.ok = true;
        ok.trashedPath = landed;
        return ok;
    }
    // Moved to "./files/<name>" relative to the working folder: put it back.
    const QString stray = QDir::current().absoluteFilePath(landed);
    QFile::rename(stray, info.absoluteFilePath());
    QFile::remove(QDir::current().absoluteFilePath("info/" + QFileInfo(landed).fileName() + ".trashinfo"));
    QDir::current().rmdir(QStringLiteral("files"));
    QDir::current().rmdir(QStringLiteral("info"));
    return failure(QStringLiteral("POSIX"), ENOENT);
}

}  // namespace TrashMover
