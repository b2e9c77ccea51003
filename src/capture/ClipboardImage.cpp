#include "capture/ClipboardImage.h"

#include "capture/vault/ImageFileReader.h"

#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

namespace {

std::optional<QImage> decoded(const QByteArray &data) {
    if (data.isEmpty()) return std::nullopt;
    QImage image = ImageFileReader::decode(data);
    if (image.isNull()) return std::nullopt;
    return image;
}

// Whether the file's name says it is an image. Only the name is looked at:
// looking inside would mean opening what may be a FIFO.
bool namesAnImage(const QString &path) {
    static const QMimeDatabase database;
    return database.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().startsWith(QLatin1String("image/"));
}

}  // namespace

namespace ClipboardImage {

std::optional<QImage> fromMimeData(const QMimeData &data) {
    for (const char *format : {"image/png", "image/tiff"}) {
        if (!data.hasFormat(QLatin1String(format))) continue;
        if (auto image = decoded(data.data(QLatin1String(format)))) return image;
    }
    if (data.hasUrls()) {
        for (const QUrl &url : data.urls()) {
            if (!url.isLocalFile() || !namesAnImage(url.toLocalFile())) continue;
            // Only the first image file is tried.
            const QImage image = ImageFileReader::load(url.toLocalFile());
            if (!image.isNull()) return image;
            break;
        }
    }
    if (data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        if (!image.isNull() && image.width() > 0) return image;
    }
    return std::nullopt;
}

}  // namespace ClipboardImage
