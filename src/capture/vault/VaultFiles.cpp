#include "capture/vault/VaultFiles.h"

#include "support/RegularFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VaultFiles {

int defaultFileMode() {
    static const int mode = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (!line.startsWith("Umask:")) continue;
                bool ok = false;
                const int umask = line.mid(6).trimmed().toInt(&ok, 8);
                if (ok) return 0666 & ~umask;
            }
        }
        return 0644;
    }();
    return mode;
}

std::optional<int> fileMode(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return static_cast<int>(st.st_mode & 07777);
}

QString keepCopyAside(const QString &path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + ".unreadable-" + stamp;
    for (int n = 2; QFileInfo::exists(target) && n < 1000; ++n) {
        target = path + ".unreadable-" + stamp + "-" + QString::number(n);
    }
    // The index is replaced by rename(), so a second name for the same inode
    // keeps the old content without copying it.
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0) return target;
    int error = 0;
    const std::optional<QByteArray> bytes = readAll(path, &error);
    if (!bytes) return QString();
    return AtomicFile::createExclusive(target, *bytes, 0600) ? target : QString();
}

UniqueWrite createUnique(const QString &dir, const QString &base, const QString &extension, const GatheredBytes &data,
                         int mode) {
    UniqueWrite out;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        out.path = AtomicFile::uniquePath(dir, base, extension);
        out.result = AtomicFile::createExclusive(out.path, data, mode);
        // Another writer took the name between the check and the create.
        if (out.result || out.result.errorCode != EEXIST) return out;
    }
    return out;
}

bool openRegularFile(const QString &path, QFile &file) {
    return static_cast<bool>(RegularFile::open(file, path, std::numeric_limits<qint64>::max()));
}

std::optional<QByteArray> readAll(const QString &path, int *errorCode) {
    // Only regular files: a FIFO named by a record or put in place of an
    // edits file would block the main thread for good.
    QFile file;
    const RegularFile::Check opened = RegularFile::open(file, path, kMaxReadBytes);
    if (!opened) {
        if (errorCode) {
            switch (opened.status) {
                case RegularFile::Status::missing:
                    *errorCode = ENOENT;
                    break;
                case RegularFile::Status::notRegular:
                    *errorCode = EINVAL;
                    break;
                case RegularFile::Status::tooLarge:
                    *errorCode = EFBIG;
                    break;
                default:
                    *errorCode = opened.error ? opened.error : EIO;
            }
        }
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (errorCode) *errorCode = EIO;
        return std::nullopt;
    }
    return bytes;
}

}  // namespace VaultFiles
