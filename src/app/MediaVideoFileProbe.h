#pragma once

#include "cloud/VideoFileProbe.h"

// The video facts Upload Video needs, read by the FFmpeg media layer.
class MediaVideoFileProbe : public VideoFileProbe {
public:
    std::optional<VideoFileFacts> probe(const QString &path) const override;
};
