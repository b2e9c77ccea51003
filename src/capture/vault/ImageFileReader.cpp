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
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

QImage load(const QString &path, qint64 maxBytes) {
    const Bytes bytes = read(path, maxBytes);
    return bytes ? decode(bytes.data) : QImage();
}

bool fitsWholeDecode(const QSize &stored) {
    return stored.isValid() && !stored.isEmpty() &&
           qint64(stored.width()) * qint64(stored.height()) <= kMaxWholeDecodePixels;
}

bool isPng(const QByteArray &data) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    return data.startsWith(signature);
}

}  // namespace ImageFileReader
