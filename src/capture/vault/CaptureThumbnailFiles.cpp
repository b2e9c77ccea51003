#include "capture/vault/CaptureThumbnailFiles.h"

#include "capture/vault/CaptureThumbnailRenderer.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <sys/stat.h>

namespace {

constexpr const char *kStampKey = "Quibra-Source";

QImage fitted(const QImage &image, int maxPixelSize) {
    const QSize target = CaptureThumbnailRenderer::fittedSize(image.size(), maxPixelSize);
    if (target == image.size()) return image;
    QImage scaled = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(1.0);
    return scaled;
}

}  // namespace

QString CaptureThumbnailFiles::sourceStamp(const QString &path) {
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return QString();
    }
    return QStringLiteral("%1 %2.%3")
        .arg(qint64(info.st_size))
        .arg(qint64(info.st_mtim.tv_sec))
        .arg(qint64(info.st_mtim.tv_nsec), 9, 10, QLatin1Char('0'));
}

std::optional<QImage> CaptureThumbnailFiles::thumbnail(const CaptureHistoryRecord &record, int maxPixelSize,
                                                       const MediaReadOptions &options, const Render &render,
                                                       const Defer &defer) const {
    if (maxPixelSize <= 0) return std::nullopt;
    const QString stamp = sourceStamp(record.filePath);
    if (maxPixelSize > kStoredSize || stamp.isEmpty()) return render(record, maxPixelSize, options);
    const bool row = maxPixelSize <= kRowSize;
    if (row) {
        if (std::optional<QImage> small = read(record.id, kRowSize, stamp)) return fitted(*small, maxPixelSize);
    }
    if (std::optional<QImage> stored = read(record.id, kStoredSize, stamp)) {
        if (!row) return fitted(*stored, maxPixelSize);
        const QImage small = fitted(*stored, kRowSize);
        keep(defer, record.filePath, stamp,
             [files = *this, id = record.id, stamp, small] { files.write(id, kRowSize, stamp, small); });
        return fitted(small, maxPixelSize);
    }
    std::optional<QImage> made = render(record, kStoredSize, options);
    if (!made) return std::nullopt;
    // Made from the file as stamped before: a capture replaced meanwhile
    // has a newer stamp, so these copies never count for it.
    keep(defer, record.filePath, stamp,
         [files = *this, id = record.id, stamp, made = *made] { files.writeBoth(id, stamp, made); });
    return fitted(*made, maxPixelSize);
}

void CaptureThumbnailFiles::keep(const Defer &defer, const QString &path, const QString &stamp,
                                 std::function<void()> write) const {
    if (!defer) {
        write();
        return;
    }
    // A capture deleted (moved to the Trash) or edited while this waited
    // has another stamp or none: no copy is left behind for it.
    defer([path, stamp, write = std::move(write)] {
        if (sourceStamp(path) == stamp) write();
    });
}

bool CaptureThumbnailFiles::store(const QUuid &id, const QString &stamp, const QImage &capture) const {
    if (stamp.isEmpty() || capture.isNull()) return false;
    return writeBoth(id, stamp, fitted(capture, kStoredSize));
}

void CaptureThumbnailFiles::remove(const QUuid &id) const {
    QFile::remove(pathFor(id, kStoredSize));
    QFile::remove(pathFor(id, kRowSize));
}

QString CaptureThumbnailFiles::pathFor(const QUuid &id, int side) const {
    return side == kStoredSize ? m_layout.thumbnailPathFor(id) : m_layout.thumbnailPathFor(id, side);
}

std::optional<QImage> CaptureThumbnailFiles::read(const QUuid &id, int side, const QString &stamp) const {
    QFile file(pathFor(id, side));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&file, "png");
    // Else every image format plugin is loaded first and asked about it.
    reader.setAutoDetectImageFormat(false);
    // The stamp sits in a text chunk ahead of the pixels: a stale file is
    // turned down without decoding it.
    if (reader.text(QLatin1String(kStampKey)) != stamp) return std::nullopt;
    QImage image = reader.read();
    // A copy larger than its tier is not one of ours.
    if (image.isNull() || image.width() > side || image.height() > side) return std::nullopt;
    image.setDevicePixelRatio(1.0);
    return image;
}

bool CaptureThumbnailFiles::writeBoth(const QUuid &id, const QString &stamp, const QImage &stored) const {
    const bool large = write(id, kStoredSize, stamp, stored);
    return write(id, kRowSize, stamp, fitted(stored, kRowSize)) && large;
}

bool CaptureThumbnailFiles::write(const QUuid &id, int side, const QString &stamp, QImage image) const {
    // Written whole under a temporary name, then renamed: a reader never
    // sees half a file. A failure only costs decoding the capture next time.
    QSaveFile file(pathFor(id, side));
    if (!file.open(QIODevice::WriteOnly)) return false;
    image.setText(QLatin1String(kStampKey), stamp);
    QImageWriter writer(&file, "png");
    writer.setQuality(80);  // zlib level 1: fast, and these files are small
    return writer.write(image) && file.commit();
}
