#pragma once

#include "app/UploadCenterProgressSource.h"
#include "cloud/VideoUploadService.h"

class VideoUploadManager;

// The shell's view of the uploads once videos can be uploaded: the upload
// card's entries from the progress model, the running video upload (tray
// ring and menu line) from the video upload manager, and the commands'
// way to start one.
class VideoUploadProgressSource : public UploadCenterProgressSource, public VideoUploadService {
    Q_OBJECT
public:
    VideoUploadProgressSource(UploadCenter &center, VideoUploadManager &manager, QObject *parent = nullptr);

    std::optional<VideoUploadStatus> activeVideoUpload() const override;
    void upload(const QString &filePath, const QString &apiKey, const QString &resolution, int fps,
                qint64 durationSeconds) override;

private:
    VideoUploadManager &m_manager;
};
