#pragma once

#include "capture/vault/VideoFrameSource.h"

// The frame of a recording that text recognition reads, decoded from the file.
class VideoTextFrames : public VideoFrameSource {
public:
    std::optional<QImage> frameForText(const QString &path) override;
};
