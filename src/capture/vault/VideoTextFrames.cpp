#include "capture/vault/VideoTextFrames.h"

// Decoding needs the media layer's frame reader, which this build does not
// have yet: no recording gives a frame, so recordings are stored without text.
std::optional<QImage> VideoTextFrames::frameForText(const QString &) {
    return std::nullopt;
}
