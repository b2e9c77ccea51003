#pragma once

#include "support/SharedInstance.h"

#include "cloud/ActiveVideoUpload.h"
#include "cloud/CloudResult.h"
#include "cloud/FailedVideoUploadList.h"
#include "cloud/VideoFileStamp.h"
#include "cloud/VideoUploadVaultRecords.h"

#include <QObject>
#include <QSettings>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CaptureHistoryManager;
class DirectVideoUpload;
class ServiceConfig;
class UploadCenter;
class UserNotifier;
class VideoProcessingMonitor;

// The application's one way to upload a video file: a finished recording,
// a movie picked from disk, or a retry or resume from the Capture Vault. It
// runs one upload at a time through the direct upload, makes sure the file
// has a vault record, shows the transfer in the upload HUD with its rate
// and time left, and settles the outcome: on success the link goes to the
// vault and the clipboard and the service's processing is watched; a pause
// or a failure lands in the failed list (at most 12, newest first, kept in
// the settings file under "failedVideoUploads"), from which the vault
// offers a retry.
//
// Main thread only.
class VideoUploadManager : public QObject, public LentShared<VideoUploadManager> {
    Q_OBJECT
public:
    static constexpr const char *kFailedUploadsKey = FailedVideoUploadList::kKey;
    static constexpr int kMaxFailedUploads = FailedVideoUploadList::kMaxEntries;
    // How often one upload starts over because its file changed under it,
    // before it gives up.
    static constexpr int kMaxRestarts = 3;

    struct Services {
        const ServiceConfig &config;
        QSettings &store;
        UploadCenter &center;
        UserNotifier &notifier;
        VideoProcessingMonitor &monitor;
        // The vault, once open (null before).
        std::function<CaptureHistoryManager *()> vault = {};
        // The title of the latest capture source, if it has one.
        std::function<std::optional<QString>()> latestSourceTitle = {};
        std::function<void(const QString &)> copyText = {};
        std::function<bool()> soundsEnabled = {};
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    };

    explicit VideoUploadManager(Services services, QObject *parent = nullptr);
    ~VideoUploadManager() override;

    void upload(const QString &filePath, const QString &apiKey, const QString &resolution, int fps,
                qint64 durationSeconds);
    // The running transfer stops after its current chunk.
    void pauseActiveUpload();
    // At quit: ends the transfer at once and records it as paused, so the
    // vault offers to resume it. Waits at most `timeoutMs` for the worker.
    void shutdownForQuit(int timeoutMs = 5000);

    const std::optional<ActiveVideoUpload> &activeUpload() const { return m_active; }
    const std::vector<FailedVideoUpload> &failedUploads() const { return m_failed.entries(); }
    // The running upload's rate line as of now (empty when idle).
    QString telemetry() const;
    // True when the file at `filePath` is no longer the version that was
    // sent for `link`: the link shows an earlier version of it.
    bool hostsEarlierVersion(const QString &filePath, const QString &link) const;
    // True when the file changed since its unfinished upload began: that
    // upload cannot be continued, the next one starts over.
    bool changedSinceUploadBegan(const QString &filePath) const;
    DirectVideoUpload &directUpload() { return *m_direct; }

Q_SIGNALS:
    void activeUploadChanged();
    void failedUploadsChanged();

private:
    struct Call {
        QUuid uploadID;
        QUuid hudID;
        QString filePath;
        QString resolution;
        int fps = 0;
        qint64 duration = 0;
        QString apiKey;  // trimmed
        QString title;
        // The file as this attempt found it, and how often it started over.
        std::optional<VideoFileStamp> stamp;
        int restarts = 0;
    };
    void recordFailure(const Call &call, const QString &message, std::optional<double> progress = std::nullopt,
                       bool inProgress = false);
    void start(const Call &call);
    bool restartIfFileChanged(Call call, const CloudResult<QString> &outcome);
    void announceInterruptedUploads(const std::vector<FailedVideoUpload> &interrupted);
    void onProgress(const Call &call, double fraction);
    void onTransferred(const Call &call, qint64 bytes);
    void onCompletion(const Call &call, const CloudResult<QString> &given);
    void settle(const Call &call, const CloudResult<QString> &outcome);

    Services m_s;
    std::unique_ptr<DirectVideoUpload> m_direct;
    std::optional<ActiveVideoUpload> m_active;
    std::optional<Call> m_call;  // the running upload's call, with m_active
    FailedVideoUploadList m_failed;
    VideoUploadVaultRecords m_records;
    bool m_quitting = false;
    // Refreshes the rate line while no bytes report in (a stall shows).
    QTimer m_telemetryTimer;
};
