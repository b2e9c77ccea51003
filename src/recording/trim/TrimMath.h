#pragma once

#include "support/DurationText.h"

#include <algorithm>
#include <cmath>
#include <optional>

// The trim model's arithmetic: positions are fractions (0 to 1) of the
// recording's duration in seconds.
namespace TrimMath {

constexpr int kThumbCount = 12;

// The smallest selection: 0.3 s, but never under 1 % of the file; 0.05
// while the duration is unknown.
inline double minGap(double duration) {
    if (!(duration > 0)) return 0.05;
    return std::max(0.01, 0.3 / duration);
}

// The duration the model works with: the file's own when it could be read
// and is positive, else the caller's figure, at least 1 s.
inline double effectiveDuration(std::optional<double> loaded, int originalDuration) {
    if (loaded && *loaded > 0 && std::isfinite(*loaded)) return *loaded;
    return std::max(originalDuration, 1);
}

// Nearest whole second, halves away from zero.
inline int roundedSeconds(double seconds) {
    return DurationText::roundedSeconds(seconds);
}

// Middle of thumbnail slot i of kThumbCount.
inline double thumbnailTime(int index, double duration) {
    return (index + 0.5) * duration / kThumbCount;
}

// The slot a frame requested at `seconds` belongs to.
inline int thumbnailSlot(double seconds, double duration) {
    return int(std::lround(kThumbCount * (seconds / duration) - 0.5));
}

// The playback rate after `rate`: 1 → 1.5 → 2 → 0.5 → 1; anything else → 1.
inline float nextRate(float rate) {
    if (rate == 1.0f) return 1.5f;
    if (rate == 1.5f) return 2.0f;
    if (rate == 2.0f) return 0.5f;
    return 1.0f;
}

}  // namespace TrimMath
