/*
 * Loads image files in two guarded steps: read() fetches the bytes of an acceptable file, and
 * decode() walks the PNG chunk headers before QImageReader sees the data. The walk starts from the
 * device's beginning and rewinds it afterwards, so the reader finds the signature where it expects
 * it.
 */
#include "capture/vault/ImageFileReader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace ImageFileReader {

Bytes read(const QString &path, qint64 maxBytes) {
    Bytes out;
    QFile file;
    const RegularFile::Check check = RegularFile::open(file, path, maxBytes);
    out.status = check.status;
    if (!check) return out;
    out.data = file.readAll();
    // readAll() has no failure result of its own, so the error state is checked and partial bytes
    // are discarded.
    if (file.error() != QFileDevice::NoError) {
        out.status = RegularFile::Status::unreadable;
        out.data.clear();
    }
    return out;
}

QImage decode(const QByteArray &data) {
    if (data.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    if (!pngChunksPlausible(buffer)) return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

QImage load(const QString &path, qint64 maxBytes) {
    const Bytes bytes = read(path, maxBytes);
    return bytes ? decode(bytes.data) : QImage();
}

bool fitsWholeDecode(const QSize &stored) {
    // Widened before multiplying: 50000×50000 would overflow a 32-bit int. 10000×10000 is exactly
    // at the limit and passes.
    return stored.isValid() && !stored.isEmpty() &&
           qint64(stored.width()) * qint64(stored.height()) <= kMaxWholeDecodePixels;
}

bool isPng(const QByteArray &data) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    return data.startsWith(signature);
}

bool pngChunksPlausible(QIODevice &device) {
    if (!device.seek(0)) return false;
    if (!isPng(device.read(8))) return device.seek(0);
    const qint64 size = device.size();
    bool plausible = true;
    for (qint64 at = 8; at + 8 <= size;) {
        const QByteArray header = device.read(8);
        if (header.size() != 8) break;
        const auto *b = reinterpret_cast<const uchar *>(header.constData());
        // PNG lengths are big-endian; qint64 keeps a set top bit from making the length negative.
        const qint64 length = (qint64(b[0]) << 24) | (qint64(b[1]) << 16) | (qint64(b[2]) << 8) | qint64(b[3]);
        const QByteArray type = header.mid(4, 4);
        // The 12 covers length, type and checksum, four bytes each: a 13-byte IHDR at offset 8
        // puts the next chunk at 33. As `next` is always past `at`, the loop ends.
        const qint64 next = at + 12 + length;
        // Image data may come cut short (the decoder then says so itself);
        // nothing else may claim more than it holds or than any real chunk.
        if (type != "IDAT" && (length > kMaxChunkBytes || next > size)) {
            plausible = false;
            break;
        }
        if (type == "IEND" || !device.seek(next)) break;
        at = next;
    }
    return device.seek(0) && plausible;
}

}  // namespace ImageFileReader
