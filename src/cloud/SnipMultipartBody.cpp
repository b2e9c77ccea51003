/*
 * Builds the upload's form body directly in a file and later clears away such files. Writing goes
 * head, image slices, closing boundary; the first failed write skips all that follows and removes
 * the file, so a path is returned only after each write succeeded. The boundary comes in with the
 * fields because the request's content type must name the same one.
 */
#include "cloud/SnipMultipartBody.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SnipMultipartBody {

namespace {

// write may take fewer bytes than offered, so the loop moves on by what it took; a call
// interrupted by a signal is repeated. On false, errno still holds the cause for the caller.
bool writeAll(int fd, const char *data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

QByteArray textPart(const QByteArray &boundary, const char *name, const QByteArray &value) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

QString upperUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace

QString newBoundary() {
    return QStringLiteral("Boundary-") + upperUuid();
}

Written write(const QString &dir, const QByteArray &png, const Fields &fields) {
    const QString path =
        QDir(dir).filePath(QString::fromLatin1(kFilePrefix) + upperUuid() + QLatin1Char('.') + kExtension);
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return {QString(), errno};

    const QByteArray boundary = fields.boundary.toUtf8();
    QByteArray head = textPart(boundary, "width", QByteArray::number(fields.width));
    head += textPart(boundary, "height", QByteArray::number(fields.height));
    head += textPart(boundary, "apiKey", fields.apiKey.toUtf8());
    if (fields.title && !fields.title->trimmed().isEmpty())
        head += textPart(boundary, "title", fields.title->trimmed().toUtf8());
    if (fields.caption && !fields.caption->trimmed().isEmpty())
        head += textPart(boundary, "description", fields.caption->trimmed().toUtf8());
    head += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"snip\"\r\n\r\ndata:image/png;base64,";

    bool ok = writeAll(fd, head.constData(), head.size());
    // A 4 MiB PNG goes out as slices of 3 MiB and 1 MiB. Only the last slice can end in "="
    // padding, which in the middle would break the data URL.
    for (qsizetype at = 0; ok && at < png.size(); at += kSliceBytes) {
        // fromRawData shares the PNG's bytes; only the slice's text is new.
        const QByteArray slice = QByteArray::fromRawData(png.constData() + at, std::min(kSliceBytes, png.size() - at));
        const QByteArray text = slice.toBase64();
        ok = writeAll(fd, text.constData(), text.size());
    }
    const QByteArray tail = "\r\n--" + boundary + "--\r\n";
    if (ok) ok = writeAll(fd, tail.constData(), tail.size());
    // Saved before close and unlink, which may overwrite errno.
    const int writeError = ok ? 0 : errno;
    ::close(fd);  // a failing close changes nothing for the reader of the file
    if (!ok) {
        ::unlink(native.constData());
        return {QString(), writeError};
    }
    return {path, 0};
}

// Works through the opened directory's descriptor, so a path renamed meanwhile cannot redirect the
// deletions. A directory that cannot be opened gives zero counts, not an error.
Sweep sweep(const QString &dir) {
    Sweep out;
    const QByteArray native = QFile::encodeName(dir);
    const int dirFd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return out;
    // On success the listing owns dirFd and closedir closes it; on failure it is still ours to
    // close.
    DIR *listing = ::fdopendir(dirFd);
    if (!listing) {
        ::close(dirFd);
        return out;
    }
    const QByteArray suffix = QByteArray(".") + kExtension;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.') || !name.startsWith("quibra-") || !name.endsWith(suffix)) continue;
        struct stat info {};
        // Only the entry itself: a link named like a body is left alone.
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        // Only entries really removed are counted, with the size read just before.
        if (::unlinkat(dirFd, entry->d_name, 0) == 0) {
            ++out.count;
            out.bytes += info.st_size;
        }
    }
    ::closedir(listing);
    return out;
}

}  // namespace SnipMultipartBody
