#include "platform/desktop/TrashMover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>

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

}  // namespace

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
    if (!file.moveToTrash()) return failure(QStringLiteral("QFileDevice"), file.error());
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
