#include "recording/session/RecoveredTake.h"

#include "capture/vault/CaptureVideoFacts.h"
#include "platform/media/VideoProbe.h"
#include "support/DurationText.h"

#include <algorithm>
#include <cmath>

namespace RecoveredTake {

QString resolutionLabel(const QSize &size) {
    return CaptureVideoFacts::resolutionLabel(size);
}

PendingRecording describe(const QString &file) {
    PendingRecording take{file, QStringLiteral("Native"), 0, 0};
    const auto probed = VideoProbe::probe(file);
    if (!probed) return take;
    const VideoProbe::Info &info = *probed;
    if (info.hasVideo) take.resolution = resolutionLabel(info.storedSize);
    // The rate the take was recorded at: frames dropped on a busy machine
    // lower the average, not the grid its frame times lie on.
    // A grid finer than any recording rate says nothing of it.
    const bool baseIsARate = info.baseFrameRate && *info.baseFrameRate > 0 && *info.baseFrameRate <= 240;
    const std::optional<double> fps = baseIsARate ? info.baseFrameRate : info.frameRate;
    if (fps && std::isfinite(*fps) && *fps > 0) take.fps = std::clamp(int(std::lround(*fps)), 1, 240);
    if (info.durationSeconds && std::isfinite(*info.durationSeconds) && *info.durationSeconds > 0 &&
        *info.durationSeconds < 1e7)
        take.duration = DurationText::roundedSeconds(*info.durationSeconds);
    return take;
}

}  // namespace RecoveredTake
