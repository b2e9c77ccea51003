#include "capture/vault/VaultFileScope.h"

#include "support/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace VaultFileScope {

QString normalized(const QString &path) {
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

QString refusalAtLoad(const QString &path, const VaultLayout &layout) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return QStringLiteral("not an absolute path");
    const QString clean = normalized(path);
    for (const QString &own : {layout.rootDirectory(), layout.mediaDirectory(), layout.originalsDirectory(),
                               layout.editsDirectory(), layout.indexPath()}) {
        if (clean == QDir::cleanPath(own)) return QStringLiteral("names one of the vault's own folders or files");
    }
    if (AppPaths::isInside(clean, layout.originalsDirectory()) || AppPaths::isInside(clean, layout.editsDirectory())) {
        return QStringLiteral("lies among the vault's kept originals or edits");
    }
    return QString();
}

TrashCheck checkTrash(const QString &path, const VaultLayout &layout, const QString &saveFolder) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return TrashCheck::refused;
    const QByteArray native = QFile::encodeName(path);
    struct stat own {};
    if (::lstat(native.constData(), &own) != 0) return errno == ENOENT ? TrashCheck::missing : TrashCheck::refused;
    if (S_ISLNK(own.st_mode)) {
        struct stat target {};
        return ::stat(native.constData(), &target) != 0 && errno == ENOENT ? TrashCheck::missing : TrashCheck::refused;
    }
    if (!S_ISREG(own.st_mode)) return TrashCheck::refused;

    // The real path, with links in any folder above resolved: "Media/evil" as
    // a link to another folder does not make that folder's files the vault's.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty()) return TrashCheck::refused;
    for (const QString &folder :
         {layout.mediaDirectory(), layout.originalsDirectory(), layout.editsDirectory(), saveFolder}) {
        if (folder.isEmpty()) continue;
        const QString realFolder = QFileInfo(folder).canonicalFilePath();
        if (!realFolder.isEmpty() && AppPaths::isInside(real, realFolder)) return TrashCheck::allowed;
    }
    return TrashCheck::refused;
}

}  // namespace VaultFileScope
