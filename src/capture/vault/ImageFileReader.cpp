#include "capture/vault/ImageFileReader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ImageFileReader {

Bytes read(const QString &path, qint64 maxBytes) {
    Bytes out;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        out.status = errno == ENOENT ? Status::missing : Status::unreadable;
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        out.status = Status::unreadable;
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        out.status = Status::notRegular;
        return out;
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        out.status = Status::tooLarge;
        return out;
    }
    QByteArray data;
    data.resize(static_cast<qsizetype>(st.st_size));
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the file shrank while being read: keep what is there
        done += n;
    }
    ::close(fd);
    data.truncate(done);
    out.status = Status::ok;
    out.data = std::move(data);
    return out;
}

QImage decode(const QByteArray &data) {
    if (data.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

QImage load(const QString &path, qint64 maxBytes) {
    const Bytes bytes = read(path, maxBytes);
    return bytes ? decode(bytes.data) : QImage();
}

bool isPng(const QByteArray &data) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    return data.startsWith(signature);
}

}  // namespace ImageFileReader
