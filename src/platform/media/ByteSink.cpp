/*
 * Writes a media file through a POSIX descriptor that the sink owns from open() until its
 * destructor. Failures while writing or seeking come back as negative AVERROR values, the form
 * FFmpeg's I/O callbacks use.
 */
#include "platform/media/ByteSink.h"

#include <QFile>

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

std::unique_ptr<ByteSink> FileByteSink::open(const QString &path, MediaWriteError *error) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = MediaWriteError::posix(errno, QStringLiteral("open media file"));
        return nullptr;
    }
    return std::unique_ptr<ByteSink>(new FileByteSink(fd));
}

FileByteSink::~FileByteSink() {
    ::close(m_fd);
}

int FileByteSink::write(const uint8_t *data, int size) {
    int done = 0;
    while (done < size) {
        // One call may take only part of the data: of 1000 bytes it can accept 600, and the next
        // round offers the other 400.
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n < 0) {
            // A signal interrupted the call before it wrote anything, so the same range is tried
            // again.
            if (errno == EINTR) continue;
            return AVERROR(errno);
        }
        done += int(n);
    }
    return size;
}

int64_t FileByteSink::seek(int64_t offset, int whence) {
    const off_t position = ::lseek(m_fd, offset, whence);
    return position < 0 ? AVERROR(errno) : int64_t(position);
}

bool FileByteSink::sync() {
    return ::fdatasync(m_fd) == 0;
}
