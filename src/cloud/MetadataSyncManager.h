#pragma once

#include "support/SharedInstance.h"

#include "cloud/CloudError.h"
#include "cloud/MetadataSyncJob.h"
#include "support/SerialQueue.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

struct CaptureHistoryRecord;
class DelayedTaskScheduler;
class FormPoster;
class ScheduledTask;
class ServiceConfig;

// Keeps the titles and descriptions of uploaded captures in step with the
// service. Each change becomes a job in "MetadataSync/pending.json" (0600 in
// a 0700 folder, replaced atomically); jobs are posted one at a time and
// retried after 5 s, 30 s, 2 min, 10 min, 30 min and then every hour until
// the service accepts them. A newer change of the same capture replaces its
// pending job. Nothing is sent while no API key is known.
//
// State lives on the main thread; file writes go to a serial writer in
// order, and the destructor waits for them. Wake-ups run on the injected
// scheduler and read the injected clock, so tests drive time by hand.
class MetadataSyncManager : public QObject, public LentShared<MetadataSyncManager> {
    Q_OBJECT
public:
    using Kind = MetadataSyncJob::Kind;
    static constexpr const char *kSnipPath = "/api/save_snip.php";
    static constexpr const char *kVideoPath = "/api/update_video_app.php";
    // The job file is read only up to this size (a real one is kilobytes).
    static constexpr qint64 kMaxFileBytes = qint64(64) << 20;

    // `directory` is the "MetadataSync" folder; the file is loaded at once.
    MetadataSyncManager(FormPoster &poster, const ServiceConfig &config, DelayedTaskScheduler &scheduler,
                        QString directory, QObject *parent = nullptr);
    ~MetadataSyncManager() override;

    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The account's key from now on (trimmed; empty pauses sending).
    void resume(const QString &apiKey);
    // Stores a job for the capture and sends it when it is due. A non-empty
    // key also becomes the key for sending.
    void enqueue(Kind kind, const QString &uniqueID, const QString &title, const QString &description,
                 const QString &apiKey);

    // The job for a vault record's names, when the record has a link:
    // "video" for recordings, "snip" for still captures.
    void enqueueRecord(const CaptureHistoryRecord &record, const QString &apiKey);

    const std::vector<MetadataSyncJob> &jobs() const { return m_jobs; }
    bool isSending() const { return m_isSending; }
    QString filePath() const { return m_filePath; }
    // Waits until every queued write of the job file has reached the disk.
    void flush();

    // The delay before the next try after `attempts` failures.
    static std::chrono::seconds retryDelay(int attempts);
    // The capture's name at the service: the last path segment of its link.
    static QString uniqueIDFromLink(const QString &link);

Q_SIGNALS:
    // A send ended; `accepted` tells whether the service took it (tests).
    void sendFinished(bool accepted);

private:
    void load();
    void persist();
    void scheduleFlush(std::chrono::milliseconds delay);
    void flushNext();
    void finish(const MetadataSyncJob &job, const std::optional<CloudError> &error);

    FormPoster &m_poster;
    const ServiceConfig &m_config;
    DelayedTaskScheduler &m_scheduler;
    QString m_directory;
    QString m_filePath;
    std::function<QDateTime()> m_clock;
    std::vector<MetadataSyncJob> m_jobs;
    QString m_apiKey;
    bool m_isSending = false;
    std::unique_ptr<ScheduledTask> m_retry;
    // Tells a reply that arrives after the manager is gone to do nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    SerialQueue m_writer{QStringLiteral("com.quibra.metadata-sync")};
};
