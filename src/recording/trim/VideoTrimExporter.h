#pragma once

#include "recording/trim/TrimExporter.h"

#include <memory>

class VideoTrimmer;

// The export over FFmpeg (VideoTrimmer): stream copy where possible.
class VideoTrimExporter : public TrimExporter {
public:
    VideoTrimExporter();
    // Waits for a running export after cancelling it (the file stays whole).
    ~VideoTrimExporter() override;

    bool start(const QString &source, int64_t startMs, int64_t endMs, std::function<void(float)> progress,
               std::function<void(const TrimExportResult &)> completion) override;

private:
    std::unique_ptr<VideoTrimmer> m_trimmer;
};
