#include "cloud/VideoUploadManager.h"

#include "capture/vault/CaptureHistoryManager.h"
#include "cloud/DirectVideoUpload.h"
#include "cloud/TusTypes.h"
#include "cloud/UploadCenter.h"
#include "cloud/VideoProcessingMonitor.h"
#include "core/UserNotifier.h"
#include "support/AppLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

QString standardized(const QString &path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The service's id of a video: the last non-empty path segment of its link.
QString uniqueIDOf(const QString &link) {
    const QStringList segments = link.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return segments.isEmpty() ? QString() : segments.last();
}

}  // namespace

VideoUploadManager::VideoUploadManager(Services services, QObject *parent) : QObject(parent), m_s(std::move(services)) {
    m_direct = std::make_unique<DirectVideoUpload>(m_s.config, m_s.store);
    const QVariant stored = m_s.store.value(QLatin1String(kFailedUploadsKey));
    if (stored.typeId() == QMetaType::QString) m_failed = FailedVideoUpload::decodeList(stored.toString());
    if (m_failed.size() > size_t(kMaxFailedUploads)) m_failed.resize(kMaxFailedUploads);
}

VideoUploadManager::~VideoUploadManager() {
    if (m_active) shutdownForQuit();
}

QString VideoUploadManager::telemetry() const {
    return m_active ? m_active->telemetry(m_s.now()) : QString();
}

void VideoUploadManager::saveFailedUploads() {
    m_s.store.setValue(QLatin1String(kFailedUploadsKey), FailedVideoUpload::encodeList(m_failed));
    m_s.store.sync();
    Q_EMIT failedUploadsChanged();
}

void VideoUploadManager::recordFailure(const Call &call, const QString &message) {
    std::erase_if(m_failed, [&](const FailedVideoUpload &entry) { return entry.filePath == call.filePath; });
    FailedVideoUpload entry{QUuid::createUuid(),
                            call.filePath,
                            QFileInfo(call.filePath).fileName(),
                            call.resolution,
                            call.fps,
                            call.duration,
                            message,
                            m_s.now()};
    m_failed.insert(m_failed.begin(), std::move(entry));
    if (m_failed.size() > size_t(kMaxFailedUploads)) m_failed.resize(kMaxFailedUploads);
    saveFailedUploads();
}

void VideoUploadManager::ensureVaultRecord(const QString &filePath, const QString &resolution, int fps,
                                           qint64 duration) {
    CaptureHistoryManager *vault = m_s.vault ? m_s.vault() : nullptr;
    if (!vault) return;
    const QString wanted = standardized(filePath);
    for (const CaptureHistoryRecord &record : vault->records()) {
        if (standardized(record.filePath) == wanted) return;
    }
    CaptureHistoryRecord record;
    record.id = QUuid::createUuid();
    record.kind = CaptureHistoryKind::video;
    record.createdAt = m_s.now();
    record.filePath = filePath;
    const std::optional<QString> sourceTitle = m_s.latestSourceTitle ? m_s.latestSourceTitle() : std::nullopt;
    if (sourceTitle && !sourceTitle->isEmpty()) {
        record.title = *sourceTitle;
        record.titleIsAuto = true;
    } else {
        record.title = QFileInfo(filePath).fileName();
        record.titleIsAuto = false;
    }
    record.duration = duration;
    record.resolution = resolution;
    record.fps = fps;
    vault->insert(std::move(record));
}

QString VideoUploadManager::titleForService(const QString &filePath) const {
    if (CaptureHistoryManager *vault = m_s.vault ? m_s.vault() : nullptr) {
        for (const CaptureHistoryRecord &record : vault->records()) {
            if (record.filePath == filePath) return record.title;
        }
    }
    return QFileInfo(filePath).fileName();
}

void VideoUploadManager::upload(const QString &filePath, const QString &apiKey, const QString &resolution, int fps,
                                qint64 durationSeconds) {
    Call call{QUuid::createUuid(), QUuid(), filePath, resolution, fps, durationSeconds};
    const bool sound = m_s.soundsEnabled && m_s.soundsEnabled();
    const QString key = apiKey.trimmed();
    if (key.isEmpty()) {
        recordFailure(call, QStringLiteral("API Key is required."));
        m_s.notifier.send(QStringLiteral("API Key Required"),
                          QStringLiteral("Add your Quibra API key in Preferences, then retry from Capture Vault."),
                          sound, true);
        return;
    }
    if (m_active) {
        m_s.notifier.send(QStringLiteral("Upload Already Running"),
                          QStringLiteral("Wait for the current video upload to finish."), false, false);
        return;
    }
    // The title is the record's as the store held it before this call.
    const QString title = titleForService(filePath);
    ensureVaultRecord(filePath, resolution, fps, durationSeconds);

    const QString fileName = QFileInfo(filePath).fileName();
    const QFileInfo info(filePath);
    m_active = ActiveVideoUpload{call.uploadID, filePath, fileName, 0, info.exists() ? info.size() : 0, m_s.now(), 0};
    call.hudID = m_s.center.begin(UploadKind::video, fileName);
    m_call = call;
    Q_EMIT activeUploadChanged();

    QPointer<VideoUploadManager> self(this);
    m_direct->upload(
        DirectVideoUpload::Request{filePath, key, title, resolution, fps, durationSeconds},
        [self, call](double fraction) {
            if (self) self->onProgress(call, fraction);
        },
        [self, call](CloudResult<QString> outcome) {
            if (self) self->onCompletion(call, outcome);
        });
}

void VideoUploadManager::onProgress(const Call &call, double fraction) {
    m_s.center.update(call.hudID, fraction);
    QPointer<VideoUploadManager> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, call, fraction] {
            if (!self || !self->m_active || self->m_active->id != call.uploadID) return;
            ActiveVideoUpload &active = *self->m_active;
            if (active.progress == 0 && fraction > 0) {
                active.startedAtProgress = fraction;
                active.startedAt = self->m_s.now();
            }
            active.progress = fraction;
            self->m_s.center.setDetailOverride(active.telemetry(self->m_s.now()));
            Q_EMIT self->activeUploadChanged();
        },
        Qt::QueuedConnection);
}

void VideoUploadManager::onCompletion(const Call &call, const CloudResult<QString> &outcome) {
    if (outcome.ok()) {
        m_s.center.finish(call.hudID, ActiveUpload::Phase::succeeded, UploadCenter::kSuccessLinger);
    } else if (isPausedUpload(outcome.error)) {
        m_s.center.finish(call.hudID, ActiveUpload::Phase::failed, UploadCenter::kFailureLinger,
                          QStringLiteral("Paused — resume from Capture Vault"));
    } else {
        m_s.center.fail(call.hudID, outcome.error.description);
    }
    if (m_quitting) {
        settle(call, outcome);
        return;
    }
    QPointer<VideoUploadManager> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, call, outcome] {
            if (self) self->settle(call, outcome);
        },
        Qt::QueuedConnection);
}

void VideoUploadManager::settle(const Call &call, const CloudResult<QString> &outcome) {
    if (m_active && m_active->id == call.uploadID) {
        m_active.reset();
        m_call.reset();
        Q_EMIT activeUploadChanged();
    }
    // A progress report queued behind the completion may have written it.
    m_s.center.setDetailOverride(QString());
    const bool sound = m_s.soundsEnabled && m_s.soundsEnabled();
    if (outcome.ok()) {
        const QString link = *outcome.value;
        std::erase_if(m_failed, [&](const FailedVideoUpload &entry) { return entry.filePath == call.filePath; });
        saveFailedUploads();
        if (CaptureHistoryManager *vault = m_s.vault ? m_s.vault() : nullptr) {
            // The record the upload made sure of, in whatever form it
            // stores the path.
            const QString wanted = standardized(call.filePath);
            for (const CaptureHistoryRecord &record : vault->records()) {
                if (standardized(record.filePath) == wanted) {
                    vault->markUploaded(record.id, link);
                    break;
                }
            }
        }
        const QString id = uniqueIDOf(link);
        QPointer<VideoProcessingMonitor> monitor(&m_s.monitor);
        QMetaObject::invokeMethod(
            &m_s.monitor,
            [monitor, id] {
                if (monitor) monitor->watch(id);
            },
            Qt::QueuedConnection);
        if (m_s.copyText) m_s.copyText(link);
        m_s.notifier.send(QStringLiteral("Video Uploaded ✓"), QStringLiteral("Link copied to clipboard."), sound,
                          false);
    } else if (isPausedUpload(outcome.error)) {
        recordFailure(call, QStringLiteral("Paused — resume any time."));
    } else {
        recordFailure(call, outcome.error.description);
        m_s.notifier.send(QStringLiteral("Upload Failed"), outcome.error.description, sound, true);
    }
}

void VideoUploadManager::pauseActiveUpload() {
    m_direct->pause();
}

void VideoUploadManager::shutdownForQuit(int timeoutMs) {
    if (!m_active) return;
    m_quitting = true;
    logg(LogArea::cloud, QStringLiteral("video upload paused at quit"));
    m_direct->abortAndWait(timeoutMs);
    // The event loop has stopped turning: deliver the transfer's last
    // reports here, so the pause is recorded before the settings close.
    QCoreApplication::sendPostedEvents(m_direct.get(), QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (m_active && m_call) {
        // The worker did not end in time: record the pause all the same.
        const Call call = *m_call;
        m_active.reset();
        m_call.reset();
        m_s.center.setDetailOverride(QString());
        recordFailure(call, QStringLiteral("Paused — resume any time."));
        Q_EMIT activeUploadChanged();
    }
}
