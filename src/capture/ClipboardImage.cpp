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

Offer offerOf(const QMimeData &data) {
    Offer offer;
    for (const char *format : {"image/png", "image/tiff"}) {
        if (!data.hasFormat(QLatin1String(format))) continue;
        const QByteArray bytes = data.data(QLatin1String(format));
        if (!bytes.isEmpty()) offer.encoded << bytes;
    }
    if (data.hasUrls()) {
        for (const QUrl &url : data.urls()) {
            if (!url.isLocalFile() || !namesAnImage(url.toLocalFile())) continue;
            // Only the first image file is tried.
            offer.file = url.toLocalFile();
            break;
        }
    }
    // Another program's picture in a format of its own is decoded by Qt
    // as it is handed over; looked at only when nothing else is offered.
    if (offer.encoded.isEmpty() && offer.file.isEmpty() && data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        if (!image.isNull() && image.width() > 0) offer.image = image;
    }
    return offer;
}

std::optional<QImage> decode(const Offer &offer) {
    for (const QByteArray &bytes : offer.encoded) {
        if (auto image = decoded(bytes)) return image;
    }
    if (!offer.file.isEmpty()) {
        const QImage image = ImageFileReader::load(offer.file);
        if (!image.isNull()) return image;
    }
    if (!offer.image.isNull()) return offer.image;
    return std::nullopt;
}

std::optional<QImage> fromMimeData(const QMimeData &data) {
    return decode(offerOf(data));
}

}  // namespace ClipboardImage
