#include "support/RegularFile.h"

#include "support/AtomicFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

namespace {

Check classify(const struct stat &st, qint64 maxBytes) {
    Check check;
    if (!S_ISREG(st.st_mode)) {
        check.status = Status::notRegular;
        return check;
    }
    check.size = static_cast<qint64>(st.st_size);
    check.status = check.size > maxBytes ? Status::tooLarge : Status::ok;
    return check;
}

Check failure(int error) {
    Check check;
    check.status = error == ENOENT || error == ENOTDIR ? Status::missing : Status::unreadable;
    check.error = error;
    return check;
}

}  // namespace

Check inspect(const QString &path, qint64 maxBytes) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return failure(errno);
    return classify(st, maxBytes);
}

Check open(QFile &file, const QString &path, qint64 maxBytes) {
    // O_NONBLOCK: opening a FIFO without a writer returns at once instead of
    // waiting; regular files ignore the flag. O_NOCTTY: a terminal named
    // here never becomes ours.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failure(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return failure(error);
    }
    Check check = classify(st, maxBytes);
    if (!check) {
        ::close(fd);
        return check;
    }
    // Ordinary blocking reads from here on (regular files never wait anyway).
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failure(EIO);
    }
    return check;
}

QString setAsideUnlessRegular(const QString &path, qint64 maxBytes) {
    const Check check = inspect(path, maxBytes);
    if (check.status != Status::notRegular && check.status != Status::tooLarge) return QString();
    return AtomicFile::setAside(path);
}

QString describe(const Check &check) {
    switch (check.status) {
        case Status::ok:
            return QStringLiteral("a regular file");
        case Status::missing:
            return QStringLiteral("missing");
        case Status::notRegular:
            return QStringLiteral("not a regular file");
        case Status::tooLarge:
            return QStringLiteral("larger than the limit (%1 bytes)").arg(check.size);
        case Status::unreadable:
            return QStringLiteral("unreadable (POSIX:%1)").arg(check.error);
    }
    return QString();
}

}  // namespace RegularFile
