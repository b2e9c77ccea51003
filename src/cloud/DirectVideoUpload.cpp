#include "cloud/DirectVideoUpload.h"

#include "cloud/CloudManager.h"
#include "cloud/DirectUploadReply.h"
#include "cloud/TusUploader.h"
#include "cloud/WorkerHttp.h"
#include "core/ServiceConfig.h"
#include "support/AppLog.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QSemaphore>
#include <QThread>

#include <atomic>

struct DirectVideoUpload::Attempt {
    Request request;
    Progress progress;
    Completion completion;
    Transferred transferred;
    std::optional<QUrl> beginURL;
    std::optional<QUrl> completeURL;
    // The stored point: begin names its video again.
    std::optional<TusResumePoint> resume;
    // The point the transfer continues from: none when the file is no
    // longer the version that upload was created for.
    std::optional<TusResumePoint> transferResume;
    // That other version's upload, ended at the host before a new one.
    QString supersededUploadURL;
    // The file as this attempt found it.
    std::optional<VideoFileStamp> stamp;
    qint64 size = 0;
    qint64 chunkSize = 0;
    std::optional<WorkerHttp::ProgressDeadline> deadline;
    WorkerHttp service{CloudManager::kRequestTimeoutMs};
    std::shared_ptr<TusUploader> uploader;  // under the owner's m_uploaderLock
    std::atomic<bool> abandoning{false};
    QSemaphore pointStored;
};

DirectVideoUpload::DirectVideoUpload(const ServiceConfig &config, QSettings &store, QObject *parent)
    : QObject(parent), m_config(config), m_points(store), m_stamps(store) {}

DirectVideoUpload::~DirectVideoUpload() {
    abortAndWait(30000);
    delete m_thread;
}

bool DirectVideoUpload::isRunning() const {
    QMutexLocker lock(&m_uploaderLock);
    return m_active != nullptr;
}

void DirectVideoUpload::upload(const Request &request, Progress progress, Completion completion,
                               Transferred transferred) {
    if (m_thread) {
        // The manager runs one upload at a time; an attempt that is still
        // winding down is waited for, so two never share the store.
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    auto attempt = std::make_shared<Attempt>();
    attempt->request = request;
    attempt->progress = std::move(progress);
    attempt->completion = std::move(completion);
    attempt->transferred = std::move(transferred);
    // The settings are read here, on their own thread.
    attempt->beginURL = m_config.endpoint(QString::fromLatin1(kBeginPath));
    attempt->completeURL = m_config.endpoint(QString::fromLatin1(kCompletePath));
    attempt->resume = m_points.point(request.filePath);
    attempt->size = std::max<qint64>(0, QFileInfo(request.filePath).size());
    attempt->stamp = VideoFileStamp::of(request.filePath);
    attempt->transferResume = attempt->resume;
    // A file changed since its upload was created (trimmed, or written over
    // with the same size) must not continue that upload: the host would
    // join the old version's first bytes to the new version's last.
    const auto sent = m_stamps.sending(request.filePath);
    if (attempt->resume && sent && sent != attempt->stamp) {
        attempt->supersededUploadURL = attempt->resume->uploadURL;
        attempt->transferResume.reset();
        logg(LogArea::cloud, QStringLiteral("video changed since its upload began — starting a new upload"));
    }
    attempt->chunkSize = m_chunkSize;
    if (m_deadlineWindowMs > 0) {
        attempt->deadline = WorkerHttp::ProgressDeadline{m_deadlineMinBytesPerSecond, m_deadlineWindowMs};
        attempt->service.setProgressDeadline(*attempt->deadline);
    }
    {
        QMutexLocker lock(&m_uploaderLock);
        m_active = attempt;
    }
    m_thread = QThread::create([this, attempt] { run(attempt); });
    m_thread->setObjectName(QStringLiteral("com.quibra.video-upload"));
    m_thread->start();
}

void DirectVideoUpload::pause() {
    std::shared_ptr<TusUploader> uploader;
    {
        QMutexLocker lock(&m_uploaderLock);
        if (m_active) uploader = m_active->uploader;
    }
    if (uploader) uploader->setPaused();
}

bool DirectVideoUpload::abortAndWait(int timeoutMs) {
    {
        QMutexLocker lock(&m_uploaderLock);
        if (m_active) {
            m_active->abandoning = true;
            m_active->service.abort();
            if (m_active->uploader) m_active->uploader->abortAsPause();
        }
    }
    return !m_thread || m_thread->wait(QDeadlineTimer(timeoutMs));
}

CloudResult<Json> DirectVideoUpload::post(Attempt &attempt, const QUrl &url, const FormEncoding::Fields &fields) {
    const QByteArray body = FormEncoding::encode(fields);
    const WorkerHttp::Reply reply = attempt.service.send(
        url, "POST",
        {{"X-Quibra-API-Key", attempt.request.apiKey.toUtf8()}, {"Content-Type", "application/x-www-form-urlencoded"}},
        &body);
    if (reply.aborted) return CloudResult<Json>::failure(TusError::paused());
    if (reply.tooSlow) return CloudResult<Json>::failure(TusError::tooSlow());
    if (reply.status == 0) {
        const int error = reply.networkError;
        return CloudResult<Json>::failure(
            CloudError{QStringLiteral("QNetworkReply"), error, CloudManager::transportDescription(error)});
    }
    if (reply.tooLarge) return CloudResult<Json>::failure(DirectUploadError::malformedResponse());
    return DirectUploadReply::parseObject(reply.body);
}

CloudResult<TusAuthorization> DirectVideoUpload::begin(Attempt &attempt,
                                                       const std::optional<TusResumePoint> &resuming) {
    if (!attempt.beginURL) return CloudResult<TusAuthorization>::failure(DirectUploadError::malformedResponse());
    const Request &r = attempt.request;
    FormEncoding::Fields fields{{QStringLiteral("title"), r.title},
                                {QStringLiteral("resolution"), r.resolution},
                                {QStringLiteral("duration"), QString::number(r.durationSeconds)},
                                {QStringLiteral("size_bytes"), QString::number(attempt.size)}};
    if (resuming) {
        fields.emplace_back(QStringLiteral("video_guid"), resuming->videoGuid);
        fields.emplace_back(QStringLiteral("claim_token"), resuming->claimToken);
    }
    const auto reply = post(attempt, *attempt.beginURL, fields);
    if (!reply.ok()) return CloudResult<TusAuthorization>::failure(reply.error);
    return DirectUploadReply::grantFrom(*reply.value);
}

void DirectVideoUpload::storeResumePoint(Attempt &attempt, const TusResumePoint &point) {
    const QString path = attempt.request.filePath;
    const std::optional<VideoFileStamp> stamp = attempt.stamp;
    QSemaphore *stored = &attempt.pointStored;
    QMetaObject::invokeMethod(
        this,
        [this, path, point, stamp, stored] {
            m_points.setPoint(path, point);
            if (stamp) m_stamps.setSending(path, *stamp);
            stored->release();
        },
        Qt::QueuedConnection);
    // The first PATCH waits for the point to be on disk, so a crash
    // mid-chunk can resume. At quit the main thread no longer turns; the
    // attempt is then stopping before any PATCH anyway.
    while (!stored->tryAcquire(1, 50)) {
        if (attempt.abandoning) return;
    }
}

void DirectVideoUpload::run(std::shared_ptr<Attempt> attempt) {
    auto uploader = std::make_shared<TusUploader>();
    if (attempt->chunkSize > 0) uploader->setChunkSize(attempt->chunkSize);
    if (attempt->deadline) uploader->setProgressDeadline(*attempt->deadline);
    {
        QMutexLocker lock(&m_uploaderLock);
        attempt->uploader = uploader;
        if (attempt->abandoning) uploader->abortAsPause();
    }

    auto finish = [this, attempt](CloudResult<QString> outcome) {
        if (!outcome.ok()) {
            if (attempt->abandoning) outcome.error = TusError::paused();
            logg(LogArea::cloud, QStringLiteral("direct upload failed — %1").arg(outcome.error.logText()));
        }
        const QString path = attempt->request.filePath;
        const qint64 size = attempt->size;
        QMetaObject::invokeMethod(
            this,
            [this, attempt, path, size, outcome] {
                if (outcome.ok()) {
                    m_points.clear(path);
                    if (attempt->stamp) m_stamps.setUploaded(path, *attempt->stamp, *outcome.value);
                    logg(LogArea::cloud, QStringLiteral("direct upload complete — %1 bytes").arg(size));
                }
                if (attempt->completion) attempt->completion(outcome);
            },
            Qt::QueuedConnection);
    };

    [&] {
        const auto grant = begin(*attempt, attempt->resume);
        if (!grant.ok()) return finish(CloudResult<QString>::failure(grant.error));

        TusUploader::Hooks hooks;
        const TusAuthorization first = *grant.value;
        hooks.reauthorize = [this, attempt, first] {
            return begin(*attempt, TusResumePoint{QString(), first.videoGuid, first.claimToken, attempt->size});
        };
        hooks.onResumePoint = [this, attempt](const TusResumePoint &point) { storeResumePoint(*attempt, point); };
        hooks.progress = [this, attempt](double fraction) {
            QMetaObject::invokeMethod(
                this,
                [attempt, fraction] {
                    if (attempt->progress) attempt->progress(fraction);
                },
                Qt::QueuedConnection);
        };
        if (!attempt->supersededUploadURL.isEmpty()) {
            uploader->terminate(QUrl(attempt->supersededUploadURL, QUrl::StrictMode), first);
        }
        if (attempt->transferred) {
            hooks.transferred = [this, attempt](qint64 bytes) {
                QMetaObject::invokeMethod(
                    this,
                    [attempt, bytes] {
                        if (attempt->transferred) attempt->transferred(bytes);
                    },
                    Qt::QueuedConnection);
            };
        }
        const auto failure =
            uploader->upload(attempt->request.filePath, first, attempt->request.title, attempt->transferResume, hooks);
        if (failure) return finish(CloudResult<QString>::failure(*failure));

        if (!attempt->completeURL) return finish(CloudResult<QString>::failure(DirectUploadError::malformedResponse()));
        const auto reply = post(*attempt, *attempt->completeURL,
                                {{QStringLiteral("video_guid"), first.videoGuid},
                                 {QStringLiteral("claim_token"), first.claimToken},
                                 {QStringLiteral("title"), attempt->request.title},
                                 {QStringLiteral("size_bytes"), QString::number(attempt->size)}});
        if (!reply.ok()) return finish(CloudResult<QString>::failure(reply.error));
        finish(DirectUploadReply::videoLinkFrom(*reply.value));
    }();

    attempt->service.release();
    QMutexLocker lock(&m_uploaderLock);
    if (m_active == attempt) m_active.reset();
}
