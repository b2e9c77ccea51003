#include "cloud/VideoFileStamp.h"

#include <QDateTime>
#include <QFileInfo>

std::optional<VideoFileStamp> VideoFileStamp::of(const QString &path) {
    const QFileInfo info(path);
    if (!info.isFile()) return std::nullopt;
    return VideoFileStamp{info.size(), info.lastModified().toMSecsSinceEpoch()};
}
