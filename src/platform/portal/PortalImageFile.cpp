/*
 * Reads a portal's screenshot file into memory, decodes it, and deletes it if it lay in a
 * temporary folder. The file is opened once, and its checks and reading go through that
 * descriptor, so they concern the same file even if the path changes meanwhile. A file refused
 * before reading stays on disk; one that was read but did not decode is still removed.
 */
#include "platform/portal/PortalImageFile.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Compares resolved paths, leaving the file's own name unresolved. The added slash keeps the match
// on whole folder names: with "/tmp", a file in "/tmp/a" matches but one in "/tmpfoo" does not.
// Folders that do not exist are skipped.
bool isInFolder(const QString &path, const QStringList &folders) {
    const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    if (parent.isEmpty()) return false;
    for (const QString &folder : folders) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty() && (parent == canonical || parent.startsWith(canonical + QLatin1Char('/'))))
            return true;
    }
    return false;
}

}  // namespace

QStringList PortalImageFile::defaultTemporaryFolders() {
    QStringList folders{QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp")};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) folders.append(runtime);
    return folders;
}

PortalImageFile::Result PortalImageFile::take(const QUrl &uri, const QStringList &temporaryFolders,
                                              const std::function<void(const QByteArray &)> &beforeDecode) {
    Result result;
    if (!uri.isLocalFile()) {
        result.cause = QStringLiteral("the portal's picture is not a local file");
        return result;
    }
    const QString path = uri.toLocalFile();
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        result.cause = QStringLiteral("the portal's picture cannot be opened (errno %1)").arg(errno);
        return result;
    }
    // Kept until the end, where its device and inode numbers decide whether the path still names
    // this file.
    struct stat opened {};
    // The portal runs as this user and writes files owned by it: a file of
    // another user at a shared fixed path is not this screenshot.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid() ||
        opened.st_size > kMaxFileBytes) {
        ::close(fd);
        result.cause = QStringLiteral("the portal's picture is not a regular file of ours of a readable size");
        return result;
    }
    QByteArray bytes;
    bytes.resize(qsizetype(opened.st_size));
    qsizetype done = 0;
    // One read may return less than asked. An interrupted read is retried; end of file or another
    // error stops the loop, and the buffer is cut to what arrived.
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    ::close(fd);
    bytes.truncate(done);
    const bool png = bytes.startsWith("\x89PNG\r\n\x1a\n");
    // Runs even if decoding then fails, so the callback cannot assume a valid picture.
    if (png && beforeDecode) beforeDecode(bytes);
    result.image = QImage::fromData(bytes);
    if (result.image.isNull())
        result.cause = QStringLiteral("the portal's picture is not a readable image");
    else if (png)
        result.bytes = std::move(bytes);

    // Removed only while the path still names the file that was read, so a
    // file put in its place meanwhile is left alone.
    struct stat now {};
    // lstat() describes a symbolic link itself, so a link put at the path does not match the file
    // read.
    if (isInFolder(path, temporaryFolders) && ::lstat(native.constData(), &now) == 0 && now.st_dev == opened.st_dev &&
        now.st_ino == opened.st_ino) {
        result.removed = ::unlink(native.constData()) == 0;
    }
    return result;
}
