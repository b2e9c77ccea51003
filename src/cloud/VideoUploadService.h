#pragma once

#include <QString>

// Starts a resumable upload of one video file. The service makes its own
// checks (one upload at a time) and publishes its progress through the
// UploadProgressSource. Main thread only.
class VideoUploadService {
public:
    virtual ~VideoUploadService() = default;
    virtual void upload(const QString &filePath, const QString &apiKey, const QString &resolution, int fps,
                        qint64 durationSeconds) = 0;
};
