/*
 * Declares the adapters between the vault window's abstract sources and the application's
 * services. Each one is a QObject that forwards calls to a single service, so the window's code
 * depends on the interfaces alone.
 */
#pragma once

#include "vault-window/VaultDetailSources.h"

class RecorderState;
class VideoProcessingMonitor;
class VideoUploadManager;

// The vault window's views of the video uploader, the processing monitor
// and the recorder.

class VideoUploadVaultSource : public VaultVideoUploads {
    Q_OBJECT
public:
    explicit VideoUploadVaultSource(VideoUploadManager &manager, QObject *parent = nullptr);
    std::optional<VaultDetail::ActiveUpload> activeUpload(const QString &filePath) const override;
    // None when the file is not listed, and also while its upload is running.
    std::optional<VaultDetail::FailedUpload> failedUpload(const QString &filePath) const override;
    bool hostsEarlierVersion(const QString &filePath, const QString &link) const override;
    void pauseActiveUpload() override;

private:
    // Not owned: the manager must outlive this adapter, since each query goes straight to it. The
    // same holds for the references in the two classes below.
    VideoUploadManager &m_manager;
};

class VideoProcessingVaultSource : public VaultProcessing {
    Q_OBJECT
public:
    explicit VideoProcessingVaultSource(VideoProcessingMonitor &monitor, QObject *parent = nullptr);
    std::optional<VaultDetail::Processing> state(const QString &videoID) const override;
    void watchIfNeeded(const QString &videoID) override;

private:
    VideoProcessingMonitor &m_monitor;
};

class RecorderVaultSource : public VaultRecorder {
    Q_OBJECT
public:
    explicit RecorderVaultSource(RecorderState &recorder, QObject *parent = nullptr);
    bool hasPendingRecording() const override;
    void beginReTrim(const CaptureHistoryRecord &record) override;

private:
    RecorderState &m_recorder;
};
