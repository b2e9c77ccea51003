#include "support/AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <random>
#include <vector>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

Result failure(int code, const QString &what) {
    Result r;
    r.errorCode = code;
    r.description = what + ": " + QString::fromLocal8Bit(std::strerror(code));
    return r;
}

// Writes every range in order with as few calls as the kernel allows
// (writev of up to IOV_MAX ranges, resumed after a short write).
bool writeAll(int fd, const GatheredBytes &data) {
    std::vector<iovec> pending;
    pending.reserve(size_t(data.ranges().size()));
    for (const QByteArrayView range : data.ranges()) {
        if (range.isEmpty()) continue;
        pending.push_back({const_cast<char *>(range.data()), size_t(range.size())});
    }
    size_t first = 0;
    while (first < pending.size()) {
        const int count = int(std::min<size_t>(pending.size() - first, IOV_MAX));
        const ssize_t n = ::writev(fd, pending.data() + first, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Skips the ranges written whole and trims the one cut short.
        size_t left = size_t(n);
        while (first < pending.size() && left >= pending[first].iov_len) left -= pending[first++].iov_len;
        if (left > 0) {
            pending[first].iov_base = static_cast<char *>(pending[first].iov_base) + left;
            pending[first].iov_len -= left;
        }
    }
    return true;
}

void syncFolder(const QString &dir) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString randomSuffix() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    return QString::number(rng(), 36);
}

constexpr QLatin1String kTemporaryMark(".tmp-");

}  // namespace

bool isTemporaryName(const QString &fileName) {
    const qsizetype mark = fileName.lastIndexOf(kTemporaryMark);
    if (!fileName.startsWith(QLatin1Char('.')) || mark <= 1) return false;
    // The suffix: a 64-bit number in base 36.
    const QStringView suffix = QStringView(fileName).sliced(mark + kTemporaryMark.size());
    return !suffix.isEmpty() && suffix.size() <= 13 && std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    });
}

int removeStaleTemporaries(const QString &dir) {
    int removed = 0;
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!isTemporaryName(name)) continue;
        const QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + name);
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
        if (::unlink(path.constData()) == 0) ++removed;
    }
    return removed;
}

Result write(const QString &path, const QByteArray &data, int mode) {
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    int fd = -1;
    QByteArray tmp;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tmp = QFile::encodeName(dir + "/." + info.fileName() + kTemporaryMark + randomSuffix());
        fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return failure(errno, QStringLiteral("Couldn't create a file in %1").arg(dir));
    }
    if (fd < 0) return failure(EEXIST, QStringLiteral("Couldn't create a temporary file"));
    ::fchmod(fd, static_cast<mode_t>(mode));  // the umask may have narrowed or widened it
    if (!writeAll(fd, data) || ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(tmp.constData());
        return failure(err, QStringLiteral("Couldn't write %1").arg(info.fileName()));
    }
    ::close(fd);
    if (::rename(tmp.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        const int err = errno;
        ::unlink(tmp.constData());
        return failure(err, QStringLiteral("Couldn't replace %1").arg(info.fileName()));
    }
    syncFolder(dir);
    Result ok;
    ok.ok = true;
    return ok;
}

Result createExclusive(const QString &path, const GatheredBytes &data, int mode) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return failure(errno, QStringLiteral("Couldn't create %1").arg(QFileInfo(path).fileName()));
    ::fchmod(fd, static_cast<mode_t>(mode));
    if (!writeAll(fd, data) || ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(native.constData());
        return failure(err, QStringLiteral("Couldn't write %1").arg(QFileInfo(path).fileName()));
    }
    ::close(fd);
    syncFolder(QFileInfo(path).absolutePath());
    Result ok;
    ok.ok = true;
    return ok;
}

Result createExclusive(const QString &path, const QByteArray &data, int mode) {
    return createExclusive(path, GatheredBytes(data), mode);
}

QString setAside(const QString &path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + ".unreadable-" + stamp;
    for (int n = 2; QFileInfo::exists(target) && n < 1000; ++n) {
        target = path + ".unreadable-" + stamp + "-" + QString::number(n);
    }
    // rename() would replace an existing target; link()+unlink() refuses to.
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(target);
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return target;
    }
    if (!QFileInfo::exists(target) && ::rename(from.constData(), to.constData()) == 0) return target;
    return QString();
}

QString uniquePath(const QString &dir, const QString &base, const QString &extension) {
    const QString ext = extension.isEmpty() || extension.startsWith('.') ? extension : "." + extension;
    QString candidate = dir + "/" + base + ext;
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n) {
        candidate = dir + "/" + base + " " + QString::number(n) + ext;
    }
    return candidate;
}

}  // namespace AtomicFile
