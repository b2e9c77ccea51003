/*
 * image(), sizeString() and totalBytes() read the disk afresh on each call and cache nothing,
 * while paths() only collects names from records.
 */
#include "capture/vault/CaptureFileFacts.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLocale>

namespace CaptureFileFacts {

std::optional<QImage> image(const CaptureHistoryRecord &record) {
    if (!record.isImage()) return std::nullopt;
    QImageReader reader(record.filePath);
    // Applies the orientation stored in the file, so image.width() below is the width as shown.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    // A file 2880 pixels wide with a recorded width of 1440 gets ratio 2. A record without a size
    // leaves the ratio as read, which also avoids dividing by 0.
    if (record.width > 0 && record.height > 0) {
        image.setDevicePixelRatio(static_cast<double>(image.width()) / static_cast<double>(record.width));
    }
    return image;
}

std::optional<QString> sizeString(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists()) return std::nullopt;
    // Decimal units, as file sizes are shown elsewhere on the desktop.
    return QLocale().formattedDataSize(info.size(), 1, QLocale::DataSizeSIFormat);
}

int64_t totalBytes(const QStringList &paths) {
    int64_t total = 0;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.exists()) total += info.size();
    }
    return total;
}

QStringList paths(const std::vector<CaptureHistoryRecord> &records) {
    QStringList out;
    out.reserve(qsizetype(records.size()));
    for (const CaptureHistoryRecord &r : records) out.append(r.filePath);
    return out;
}

}  // namespace CaptureFileFacts
