/*
 * Turns an image file into a frame in two stages, each with its own limit: the encoded bytes are
 * read whole into memory, then decoded. Decoding first probes the header of those same bytes and
 * compares the memory it would need with the budget, so an oversized frame is refused before its
 * pixels are read. The first step that fails ends the chain, and its error is passed up unchanged.
 */
#include "scroll/FrameFileLoader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FrameFileLoader {

namespace {

// Dimensions past this are no screen capture (and overflow int arithmetic).
constexpr int kMaxSide = 1 << 20;

ScrollCaptureError error(const QString &message) {
    return ScrollCaptureError{message};
}

QImage::Format analysisFormat(bool hasAlpha) {
    return hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

bool isAnalysisLayout(QImage::Format f) {
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

}  // namespace

ScrollOutcome<QByteArray> readRegularFile(const QString &path, qint64 maxBytes) {
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return error(QStringLiteral("cannot open: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // Closes the descriptor on every return below. Error texts are built before the destructor
    // runs, so close() can't disturb the errno they report.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asks the open descriptor, not the path, so the file checked is the file read even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &st) != 0)
        return error(QStringLiteral("cannot read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(st.st_mode)) return error(QStringLiteral("not a regular file"));
    if (st.st_size > maxBytes)
        return error(QStringLiteral("file too large (%1 bytes, at most %2)").arg(st.st_size).arg(maxBytes));
    // Reading a regular file never blocks; clear the flag anyway.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    QByteArray data;
    data.resize(qsizetype(st.st_size));
    qint64 got = 0;
    while (true) {
        // A full buffer doesn't prove the end of the file; only a read of 0 bytes does. The buffer
        // may grow to one byte past the cap: with a cap of 10 and a 10-byte file it becomes 11,
        // and the next read either finds the end or fills the 11th byte, which shows the file is
        // too large.
        if (got == data.size()) {
            // The file grew after fstat(): read on, up to the cap.
            if (data.size() > maxBytes) break;
            data.resize(std::min<qint64>(maxBytes + 1, std::max<qint64>(4096, data.size() * 2)));
        }
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0) {
            // Interrupted by a signal before any byte arrived: `got` is unchanged, so the same
            // read is repeated.
            if (errno == EINTR) continue;
            return error(QStringLiteral("cannot read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        }
        if (n == 0) break;
        got += n;
    }
    if (got > maxBytes) return error(QStringLiteral("file too large (more than %1 bytes)").arg(maxBytes));
    // Cuts off the spare room the loop added to look for the end.
    data.resize(qsizetype(got));
    return data;
}

ScrollOutcome<Header> probe(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return error(QStringLiteral("cannot read the image data"));
    QImageReader reader(&buffer);
    if (!reader.canRead()) return error(QStringLiteral("not an image the reader knows"));
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return error(QStringLiteral("the image header gives no size"));
    if (size.width() > kMaxSide || size.height() > kMaxSide)
        return error(QStringLiteral("the image header claims %1×%2 pixels").arg(size.width()).arg(size.height()));
    Header h;
    h.size = size;
    h.decodedFormat = reader.imageFormat();
    // Widened before multiplying: with both sides at kMaxSide there are 2^40 pixels, and even at
    // 128 bits each the products below fit in 64 bits.
    const qint64 pixels = qint64(size.width()) * size.height();
    // An unknown layout is counted at 16 bytes a pixel (four floats), the
    // widest any decoder produces.
    const int decodedBits =
        h.decodedFormat == QImage::Format_Invalid ? 128 : QImage::toPixelFormat(h.decodedFormat).bitsPerPixel();
    // Rounds bits up to whole bytes: 10 pixels of 1 bit take 2 bytes.
    const qint64 decodedBytes = (pixels * std::max(decodedBits, 1) + 7) / 8;
    h.frameBytes = pixels * 4;
    // A 1000×1000 image decoded at 64 bits a pixel peaks at 8 + 4 = 12 million bytes, as both
    // copies exist during the conversion; one decoded straight to RGB32 needs only 4 million.
    h.peakBytes = isAnalysisLayout(h.decodedFormat) ? h.frameBytes : decodedBytes + h.frameBytes;
    return h;
}

ScrollOutcome<QImage> decode(const QByteArray &bytes, qint64 maxPeakBytes) {
    const auto header = probe(bytes);
    if (!header.ok()) return header.error();
    const Header &h = header.value();
    if (h.peakBytes > maxPeakBytes) {
        // The megabytes are rounded up, so 4,000,000 bytes are reported as 4.
        return error(QStringLiteral("a %1×%2 frame needs %3 MB to decode, over the memory budget")
                         .arg(h.size.width())
                         .arg(h.size.height())
                         .arg((h.peakBytes + (1 << 20) - 1) >> 20));
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Starts afresh at the first byte; probe() used a buffer and reader of its own.
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull()) return error(QStringLiteral("cannot decode: %1").arg(reader.errorString()));
    // The header's size is what was budgeted; a decoder that disagrees with
    // its own header is not trusted further.
    if (image.size() != h.size) return error(QStringLiteral("the image does not have the size its header gives"));
    if (!isAnalysisLayout(image.format())) {
        image = image.convertToFormat(analysisFormat(image.hasAlphaChannel()));
        if (image.isNull()) return error(QStringLiteral("not enough memory to convert the frame"));
    }
    image.setDevicePixelRatio(1.0);
    return image;
}

// The encoded bytes stay in memory while decode() runs and are not part of `maxPeakBytes`.
ScrollOutcome<QImage> load(const QString &path, qint64 maxPeakBytes, qint64 maxFileBytes) {
    const auto bytes = readRegularFile(path, maxFileBytes);
    if (!bytes.ok()) return bytes.error();
    return decode(bytes.value(), maxPeakBytes);
}

}  // namespace FrameFileLoader
