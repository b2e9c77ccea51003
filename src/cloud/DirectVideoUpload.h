#pragma once

#include "cloud/CloudResult.h"
#include "cloud/FormEncoding.h"
#include "cloud/ResumePointStore.h"
#include "cloud/TusTypes.h"
#include "cloud/VideoStampStore.h"
#include "support/JsonAdapters.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QThread;
class ServiceConfig;
class TusUploader;
class WorkerHttp;

// Carries one video file to the video host: asks the web service for an
// upload grant ("begin"), transfers the file with the tus client under it,
// and tells the service the transfer is complete, which answers with the
// video's link. It keeps a resume point per file, so a paused or failed
// upload continues where the host stands, and re-signs the transfer once
// through the service when the host rejects an expired grant.
//
// upload(), pause() and the hooks are main-thread; the exchange runs on a
// worker thread of its own, which blocks for each request. Progress and the
// completion come back on the main thread, the completion after the last
// progress, once per call.
class DirectVideoUpload : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kBeginPath = "/api/video-upload-begin.php";
    static constexpr const char *kCompletePath = "/api/video-upload-complete.php";

    struct Request {
        QString filePath;
        QString apiKey;  // trimmed
        QString title;
        QString resolution;
        int fps = 0;  // not sent
        qint64 durationSeconds = 0;
    };
    using Progress = std::function<void(double)>;
    using Completion = std::function<void(CloudResult<QString>)>;
    // Bytes of the file sent so far, the chunk in flight included.
    using Transferred = std::function<void(qint64)>;

    // `config` and `store` must outlive this object.
    DirectVideoUpload(const ServiceConfig &config, QSettings &store, QObject *parent = nullptr);
    // Ends a transfer still running (as a pause) and waits for its thread.
    ~DirectVideoUpload() override;

    // `transferred` (optional) is told on the main thread, before the
    // completion, a few times a second while bytes go out.
    void upload(const Request &request, Progress progress, Completion completion, Transferred transferred = {});
    // Stops the running transfer after the chunk in flight; nothing when
    // none runs (or it has not reached the host yet).
    void pause();
    // At quit: ends the request in flight at once as a pause and waits up to
    // `timeoutMs` for the worker. True when it ended. The completion is
    // queued, not delivered.
    bool abortAndWait(int timeoutMs);
    bool isRunning() const;

    ResumePointStore &resumePoints() { return m_points; }
    // Which version of each file the host holds.
    VideoStampStore &stamps() { return m_stamps; }
    void clearResumePoint(const QString &path) { m_points.clear(path); }

    // The bytes of one PATCH (tests and the benchmark).
    void setChunkSize(qint64 bytes) { m_chunkSize = bytes; }
    // How slow a request of the transfer may get before it ends (tests
    // shorten the window; see WorkerHttp).
    void setProgressDeadline(int windowMs, qint64 minBytesPerSecond) {
        m_deadlineWindowMs = windowMs;
        m_deadlineMinBytesPerSecond = minBytesPerSecond;
    }

private:
    struct Attempt;
    void run(std::shared_ptr<Attempt> attempt);
    CloudResult<Json> post(Attempt &attempt, const QUrl &url, const FormEncoding::Fields &fields);
    CloudResult<TusAuthorization> begin(Attempt &attempt, const std::optional<TusResumePoint> &resuming);
    // Worker: hands the point to the main thread and waits until it is on
    // disk (or the attempt is being abandoned).
    void storeResumePoint(Attempt &attempt, const TusResumePoint &point);

    const ServiceConfig &m_config;
    ResumePointStore m_points;
    VideoStampStore m_stamps;
    qint64 m_chunkSize = 0;
    int m_deadlineWindowMs = 0;  // 0: WorkerHttp's default
    qint64 m_deadlineMinBytesPerSecond = 0;
    mutable QMutex m_uploaderLock;
    std::shared_ptr<Attempt> m_active;  // under m_uploaderLock
    QThread *m_thread = nullptr;        // main thread only
};
