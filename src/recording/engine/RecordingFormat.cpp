/*
 * Turns a request's width, height and frame rate into values for the encoder, without keeping any
 * state.
 */
#include "recording/engine/RecordingFormat.h"

namespace RecordingFormat {

int64_t videoBitRate(int width) {
    if (width >= 3840) return 15'000'000;
    if (width >= 1920) return 8'000'000;
    return 4'000'000;
}

QSize evenSize(const QSize &size) {
    if (size.width() < 2 || size.height() < 2) return {};
    // Clears the lowest bit: 1081 becomes 1080, 1080 stays.
    return QSize(size.width() & ~1, size.height() & ~1);
}

bool isValidFps(int fps) {
    return fps >= 1 && fps <= 240;
}

}  // namespace RecordingFormat
