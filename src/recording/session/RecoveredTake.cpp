#include "recording/session/RecoveredTake.h"

#include "platform/media/VideoProbe.h"

#include <algorithm>
#include <cmath>

namespace RecoveredTake {

QString resolutionLabel(const QSize &size) {
    switch (size.height()) {
        case 720:
            return QStringLiteral("720p");
        case 1080:
            return QStringLiteral("1080p");
        case 2160:
            return QStringLiteral("4K");
        default:
            return QStringLiteral("Native");
    }
}

PendingRecording describe(const QString &file) {
    PendingRecording take{file, QStringLiteral("Native"), 0, 0};
    const auto probed = VideoProbe::probe(file);
    if (!probed) return take;
    const VideoProbe::Info &info = *probed;
    if (info.hasVideo) take.resolution = resolutionLabel(info.storedSize);
    if (info.frameRate && std::isfinite(*info.frameRate) && *info.frameRate > 0)
        take.fps = std::clamp(int(std::lround(*info.frameRate)), 1, 240);
    if (info.durationSeconds && std::isfinite(*info.durationSeconds) && *info.durationSeconds > 0 &&
        *info.durationSeconds < 1e7)
        take.duration = int(std::lround(*info.durationSeconds));
    return take;
}

}  // namespace RecoveredTake
