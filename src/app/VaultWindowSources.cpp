/*
 * Adapts the upload manager, the processing monitor and the recorder to the interfaces the vault
 * window reads. Service signals are reduced to a plain `changed` without details, after which the
 * window has to query again. Answers are read from the service at each call, so no state here can
 * go stale.
 */
#include "app/VaultWindowSources.h"

#include "cloud/VideoProcessingMonitor.h"
#include "cloud/VideoUploadManager.h"
#include "recording/session/RecorderState.h"

VideoUploadVaultSource::VideoUploadVaultSource(VideoUploadManager &manager, QObject *parent)
    : VaultVideoUploads(parent), m_manager(manager) {
    // Both signals matter to failedUpload(): its answer depends on the running upload as well as
    // on the list, so a start or an end can change it while the list stays the same.
    connect(&manager, &VideoUploadManager::activeUploadChanged, this, &VaultVideoUploads::changed);
    connect(&manager, &VideoUploadManager::failedUploadsChanged, this, &VaultVideoUploads::changed);
}

std::optional<VaultDetail::ActiveUpload> VideoUploadVaultSource::activeUpload(const QString &filePath) const {
    const auto &active = m_manager.activeUpload();
    // The manager has one running upload at a time, so every other file gets none, even while an
    // upload runs.
    if (!active || active->filePath != filePath) return std::nullopt;
    return VaultDetail::ActiveUpload{active->progress, m_manager.telemetry()};
}

// Turns the newest listed attempt for the file into what the detail view shows. For example, an
// entry paused at 0.4 gives 0.4 and `paused`; if the file has changed since, it is still `paused`
// but carries no progress.
std::optional<VaultDetail::FailedUpload> VideoUploadVaultSource::failedUpload(const QString &filePath) const {
    // A running upload is listed from its start (so a crash leaves it to
    // resume); while it runs it is no failure.
    const auto &active = m_manager.activeUpload();
    if (active && active->filePath == filePath) return std::nullopt;
    // Newest first: the first entry for the file is the latest attempt.
    for (const FailedVideoUpload &failed : m_manager.failedUploads())
        if (failed.filePath == filePath) {
            // A file changed since (trimmed while paused) starts over: no
            // percentage to resume from.
            const bool startsOver = m_manager.changedSinceUploadBegan(filePath);
            using Stop = VaultDetail::FailedUpload::Stop;
            // Interrupted is tested first, so it wins should an entry count as both; an entry that
            // is neither is a plain failure.
            const Stop stop = failed.isInterrupted() ? Stop::interrupted
                              : failed.isPaused()    ? Stop::paused
                                                     : Stop::failed;
            return VaultDetail::FailedUpload{failed.errorMessage, startsOver ? std::nullopt : failed.progress, stop};
        }
    return std::nullopt;
}

bool VideoUploadVaultSource::hostsEarlierVersion(const QString &filePath, const QString &link) const {
    return m_manager.hostsEarlierVersion(filePath, link);
}

void VideoUploadVaultSource::pauseActiveUpload() {
    m_manager.pauseActiveUpload();
}

VideoProcessingVaultSource::VideoProcessingVaultSource(VideoProcessingMonitor &monitor, QObject *parent)
    : VaultProcessing(parent), m_monitor(monitor) {
    connect(&monitor, &VideoProcessingMonitor::statesChanged, this, &VaultProcessing::changed);
}

std::optional<VaultDetail::Processing> VideoProcessingVaultSource::state(const QString &videoID) const {
    const auto found = m_monitor.state(videoID);
    // No state from the monitor is passed on as none, which differs from a state whose three flags
    // are all false.
    if (!found) return std::nullopt;
    return VaultDetail::Processing{found->isReady, found->hasFailed, found->isMissing, m_monitor.summary(videoID)};
}

void VideoProcessingVaultSource::watchIfNeeded(const QString &videoID) {
    m_monitor.watchIfNeeded(videoID);
}

RecorderVaultSource::RecorderVaultSource(RecorderState &recorder, QObject *parent)
    : VaultRecorder(parent), m_recorder(recorder) {
    // The pending take is set and cleared together with the trim window.
    connect(&recorder, &RecorderState::isTrimOpenChanged, this, &VaultRecorder::changed);
}

bool RecorderVaultSource::hasPendingRecording() const {
    return m_recorder.pendingRecording().has_value();
}

void RecorderVaultSource::beginReTrim(const CaptureHistoryRecord &record) {
    m_recorder.beginReTrim(record);
}
