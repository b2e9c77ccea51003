#pragma once

#include "capture/vault/VideoFrameSource.h"

// The frame of a recording that text recognition reads, decoded from the
// file at full size: the thumbnail's frame (1.5 s in, half way through
// clips shorter than 1.6 s), so short clips give text too.
class VideoTextFrames : public VideoFrameSource {
public:
    std::optional<QImage> frameForText(const QString &path) override;
};
