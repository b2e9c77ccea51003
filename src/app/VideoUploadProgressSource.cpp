/*
 * Adds the video upload manager to the entries the base class reads from the upload centre. Status
 * is read from the manager on each call and uploads are handed straight to it, so it must outlive
 * this object.
 */
#include "app/VideoUploadProgressSource.h"

#include "cloud/VideoUploadManager.h"

VideoUploadProgressSource::VideoUploadProgressSource(UploadCenter &center, VideoUploadManager &manager, QObject *parent)
    : UploadCenterProgressSource(center, parent), m_manager(manager) {
    connect(&manager, &VideoUploadManager::activeUploadChanged, this, &UploadProgressSource::activeVideoUploadChanged);
}

std::optional<VideoUploadStatus> VideoUploadProgressSource::activeVideoUpload() const {
    const auto &active = m_manager.activeUpload();
    if (!active) return std::nullopt;
    // The progress is passed on unclamped; limiting it to 0…1 is left to whoever shows it.
    return VideoUploadStatus{active->fileName, active->progress};
}

void VideoUploadProgressSource::upload(const QString &filePath, const QString &apiKey, const QString &resolution,
                                       int fps, qint64 durationSeconds) {
    m_manager.upload(filePath, apiKey, resolution, fps, durationSeconds);
}
