#pragma once

#include <QImage>
#include <QString>

#include <optional>

// Where text recognition of a recording gets its one frame, turned the way
// the video is shown (VideoTextFrames; tests hand in fakes). nullopt when
// the file has no frame to give.
class VideoFrameSource {
public:
    virtual ~VideoFrameSource() = default;
    virtual std::optional<QImage> frameForText(const QString &path) = 0;
};
