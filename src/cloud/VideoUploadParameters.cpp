/*
 * Builds the announced values in layers: the settings' defaults first, then each probed fact that
 * passes its range check replaces one.
 */
#include "cloud/VideoUploadParameters.h"

#include "support/Numeric.h"

#include <cmath>
#include <limits>

VideoUploadParameters VideoUploadParameters::forFile(const std::optional<VideoFileFacts> &facts,
                                                     const QString &defaultResolution, int defaultFps) {
    VideoUploadParameters out;
    out.resolution = defaultResolution == QLatin1String("4k") ? QStringLiteral("4K") : defaultResolution + u'p';
    out.fps = defaultFps;
    if (!facts) return out;

    // Halves round away from zero; under one second (or no finite length)
    // the duration is unknown and sent as 0.
    const std::optional<int64_t> seconds = roundedInt64(facts->durationSeconds);
    // The test sees the rounded value: 0.4 s gives 0, 0.5 s gives 1.
    out.durationSeconds = seconds && *seconds >= 1 ? *seconds : 0;

    if (facts->hasVideoTrack) {
        // A negative size counts by its magnitude: -1919.6 by 1080 gives "1920x1080".
        const std::optional<int64_t> width = roundedInt64(std::fabs(facts->displaySize.width()));
        const std::optional<int64_t> height = roundedInt64(std::fabs(facts->displaySize.height()));
        if (width && height && *width > 0 && *height > 0) {
            out.resolution = QStringLiteral("%1x%2").arg(*width).arg(*height);
        }
        const std::optional<int64_t> rate = roundedInt64(facts->nominalFrameRate);
        // 29.97 becomes 30; 0.4 rounds to 0 and keeps the default. The upper bound keeps the cast
        // to int lossless.
        if (rate && *rate >= 1 && *rate <= std::numeric_limits<int>::max()) out.fps = int(*rate);
    }
    return out;
}
