/*
 * Asks the file system for free space and turns what lies above the reserve into recording time,
 * at a rate picked by width.
 */
#include "recording/session/DiskSpace.h"

#include <QFile>
#include <QLocale>

#include <sys/statvfs.h>

namespace DiskSpace {

std::optional<qint64> availableBytes(const QString &folder) {
    struct statvfs info {};
    // A folder that does not exist fails here too.
    if (folder.isEmpty() || ::statvfs(QFile::encodeName(folder).constData(), &info) != 0) return std::nullopt;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

qint64 bytesPerSecond(int width) {
    // A width of 1919 stays on this lowest step: 4,128,000 × 115 / 800 is 593,400 bytes per
    // second.
    qint64 bitRate = 4'128'000;
    if (width >= 3840) {
        bitRate = 15'128'000;
    } else if (width >= 1920) {
        bitRate = 8'128'000;
    }
    // × 0.125 × 1.15 in integers: bytes, then the overhead.
    return bitRate * 115 / 800;
}

qint64 secondsThatFit(qint64 freeBytes, int width) {
    const qint64 headroom = freeBytes - kReserveBytes;
    if (headroom <= 0) return 0;
    return headroom / bytesPerSecond(width);
}

QString formatted(qint64 bytes) {
    return QLocale().formattedDataSize(bytes, 0, QLocale::DataSizeSIFormat);
}

}  // namespace DiskSpace
