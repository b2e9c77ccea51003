/*
 * Runs one video upload at a time and keeps the HUD entry, the failed-upload list and the history
 * record in step with it. An upload becomes a Call, start hands it to the transfer, and each
 * callback brings a copy of that Call back, whose id tells reports of the running upload from late
 * ones. At the end, onCompletion closes the HUD entry and settle does the rest: list, record,
 * clipboard and notice. m_active and m_call are set together and cleared together. At quit the
 * same path runs without the event loop.
 */
#include "cloud/VideoUploadManager.h"

#include "cloud/DirectVideoUpload.h"
#include "cloud/TusTypes.h"
#include "cloud/UploadCenter.h"
#include "cloud/VideoProcessingMonitor.h"
#include "core/UserNotifier.h"
#include "support/AppLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <cmath>

namespace {

const QString kInterrupted = FailedVideoUpload::interruptedMessage();
const QString kPaused = FailedVideoUpload::pausedMessage();

// The service's id of a video: the last non-empty path segment of its link.
QString uniqueIDOf(const QString &link) {
    // Empty parts are skipped, so a trailing slash does no harm: a link ending in "/v/abc/" gives
    // "abc". An empty link gives an empty id.
    const QStringList segments = link.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return segments.isEmpty() ? QString() : segments.last();
}

}  // namespace

VideoUploadManager::VideoUploadManager(Services services, QObject *parent)
    : QObject(parent),
      m_s(std::move(services)),
      m_failed(m_s.store, [this] { Q_EMIT failedUploadsChanged(); }),
      m_records({m_s.vault, m_s.latestSourceTitle}) {
    m_direct = std::make_unique<DirectVideoUpload>(m_s.config, m_s.store);
    m_telemetryTimer.setInterval(1000);
    // Refreshes the text once a second even when no bytes are reported, so the figures of a
    // stalled transfer do not stand still. The timer stops itself once no upload is active.
    connect(&m_telemetryTimer, &QTimer::timeout, this, [this] {
        if (!m_active) return m_telemetryTimer.stop();
        m_s.center.setDetailOverride(m_active->telemetry(m_s.now()));
        Q_EMIT activeUploadChanged();
    });
    // Uploads that were running when the application last ended without
    // settling them (a crash, a kill): they stay listed to resume, and the
    // user hears of them once.
    const std::vector<FailedVideoUpload> interrupted = m_failed.takeInterrupted(kInterrupted);
    if (!interrupted.empty()) {
        QPointer<VideoUploadManager> self(this);
        // Queued, so the notice goes out from the event loop after construction has finished.
        QMetaObject::invokeMethod(
            this,
            [self, interrupted] {
                if (self) self->announceInterruptedUploads(interrupted);
            },
            Qt::QueuedConnection);
    }
}

void VideoUploadManager::announceInterruptedUploads(const std::vector<FailedVideoUpload> &interrupted) {
    logg(LogArea::cloud, QStringLiteral("interrupted video uploads found — %1").arg(interrupted.size()));
    const bool sound = m_s.soundsEnabled && m_s.soundsEnabled();
    m_s.notifier.send(QStringLiteral("Upload Interrupted"), FailedVideoUploadList::interruptionNotice(interrupted),
                      sound, true);
}

// Members still exist while this body runs, so the transfer can be stopped and its pause recorded
// in the store.
VideoUploadManager::~VideoUploadManager() {
    if (m_active) shutdownForQuit();
}

QString VideoUploadManager::telemetry() const {
    return m_active ? m_active->telemetry(m_s.now()) : QString();
}

// True only when the stored link is this one and the file has a stamp that differs from the one
// sent. With no stamp for the file now, there is no newer version to speak of and the answer is
// false.
bool VideoUploadManager::hostsEarlierVersion(const QString &filePath, const QString &link) const {
    const auto uploaded = m_direct->stamps().uploaded(filePath);
    if (!uploaded || uploaded->link != link) return false;
    const auto now = VideoFileStamp::of(filePath);
    return now && *now != uploaded->stamp;
}

bool VideoUploadManager::changedSinceUploadBegan(const QString &filePath) const {
    const auto sending = m_direct->stamps().sending(filePath);
    // Compares two optionals: unlike in hostsEarlierVersion, a file that no longer yields a stamp
    // counts as changed. With no sending stamp there is nothing to compare, and the answer is
    // false.
    return sending && VideoFileStamp::of(filePath) != sending;
}

// Also used for an upload that is only starting: inProgress then marks the entry as running, which
// is what takeInterrupted looks for at the next launch.
void VideoUploadManager::recordFailure(const Call &call, const QString &message, std::optional<double> progress,
                                       bool inProgress) {
    m_failed.record(FailedVideoUpload{QUuid::createUuid(), call.filePath, QFileInfo(call.filePath).fileName(),
                                      call.resolution, call.fps, call.duration, message, m_s.now(), progress,
                                      inProgress});
}

void VideoUploadManager::upload(const QString &filePath, const QString &apiKey, const QString &resolution, int fps,
                                qint64 durationSeconds) {
    Call call;
    call.uploadID = QUuid::createUuid();
    call.filePath = filePath;
    call.resolution = resolution;
    call.fps = fps;
    call.duration = durationSeconds;
    const bool sound = m_s.soundsEnabled && m_s.soundsEnabled();
    const QString key = apiKey.trimmed();
    // A missing key is listed as a failure so that it can be retried, whereas a second upload
    // during a running one is only refused with a notice: no record, HUD entry or list entry is
    // made for it.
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
    call.title = m_records.titleFor(filePath);
    call.apiKey = key;
    m_records.ensureRecord(filePath, resolution, fps, durationSeconds, m_s.now());
    call.hudID = m_s.center.begin(UploadKind::video, QFileInfo(filePath).fileName());
    // Listed from the start: if the application dies mid-transfer, the
    // vault still offers to resume it. Settling replaces the entry.
    const std::optional<double> known = m_failed.progressOf(filePath);
    start(call);
    recordFailure(call, kInterrupted, known, true);
}

// Serves both a first start and a restart after a file change. It takes size and stamp afresh, so
// a restart measures against the new version.
void VideoUploadManager::start(const Call &call) {
    const QFileInfo info(call.filePath);
    m_active = ActiveVideoUpload{
        call.uploadID, call.filePath, info.fileName(), 0, info.exists() ? info.size() : 0, m_s.now(), 0};
    m_call = call;
    // The version this transfer sends; restartIfFileChanged compares the file with it when the
    // transfer fails.
    m_call->stamp = VideoFileStamp::of(call.filePath);
    m_telemetryTimer.start();
    Q_EMIT activeUploadChanged();

    // Copied after the stamp is set, so the callbacks carry it. Being a copy, it keeps its own id
    // even when m_call has moved on to another upload.
    const Call running = *m_call;
    QPointer<VideoUploadManager> self(this);
    m_direct->upload(
        DirectVideoUpload::Request{call.filePath, call.apiKey, call.title, call.resolution, call.fps, call.duration},
        [self, running](double fraction) {
            if (self) self->onProgress(running, fraction);
        },
        [self, running](CloudResult<QString> outcome) {
            if (self) self->onCompletion(running, outcome);
        },
        [self, running](qint64 bytes) {
            if (self) self->onTransferred(running, bytes);
        });
}

void VideoUploadManager::onTransferred(const Call &call, qint64 bytes) {
    if (!m_active || m_active->id != call.uploadID) return;
    m_active->noteBytes(m_s.now(), bytes);
    m_s.center.setDetailOverride(m_active->telemetry(m_s.now()));
    Q_EMIT activeUploadChanged();
}

// A file written over while it uploads (a trim saved meanwhile) ends the
// transfer out of step. That is no failure to show: the new version is sent
// instead, as a new upload, in the same HUD entry.
bool VideoUploadManager::restartIfFileChanged(Call call, const CloudResult<QString> &outcome) {
    // Only a real failure leads to a restart: a finished upload stays finished even if the file
    // has changed since, and a pause or a quit must not begin a new transfer.
    if (outcome.ok() || isPausedUpload(outcome.error) || m_quitting) return false;
    if (!m_active || m_active->id != call.uploadID || call.restarts >= kMaxRestarts) return false;
    const auto now = VideoFileStamp::of(call.filePath);
    // A file without a stamp cannot be sent again, and an unchanged one failed for some other
    // reason; both are left to the normal failure path.
    if (!now || now == call.stamp) return false;
    logg(LogArea::cloud, QStringLiteral("video changed during upload — sending the new version"));
    // With a new id, reports still queued for the old transfer no longer match m_active and are
    // dropped.
    call.uploadID = QUuid::createUuid();
    ++call.restarts;
    m_s.center.update(call.hudID, 0);
    // What was reached belonged to the old version, so the listed progress goes back to zero with
    // the HUD.
    m_failed.noteProgress(call.filePath, 0);
    start(call);
    return true;
}

// The HUD moves at once, while the upload's own state follows through the event loop, where the id
// is checked again because the upload may have ended or restarted meanwhile.
void VideoUploadManager::onProgress(const Call &call, double fraction) {
    m_s.center.update(call.hudID, fraction);
    QPointer<VideoUploadManager> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, call, fraction] {
            if (!self || !self->m_active || self->m_active->id != call.uploadID) return;
            ActiveVideoUpload &active = *self->m_active;
            const QDateTime now = self->m_s.now();
            // The first report above zero may already be well along when an upload resumes, so
            // measuring starts anew from that fraction. This must come before progress is set, as
            // the test relies on its old value.
            if (active.progress == 0 && fraction > 0) active.restartMeasurement(now, fraction);
            active.progress = fraction;
            // Turns the fraction into whole bytes, rounding down: 0.5 of 1001 bytes counts as 500.
            active.noteBytes(now, qint64(std::trunc(fraction * double(active.totalBytes))));
            self->m_failed.noteProgress(active.filePath, fraction);
            self->m_s.center.setDetailOverride(active.telemetry(self->m_s.now()));
            Q_EMIT self->activeUploadChanged();
        },
        Qt::QueuedConnection);
}

// A restart comes first and leaves the HUD entry open. Otherwise the entry is closed here, and the
// list and the record follow in settle.
void VideoUploadManager::onCompletion(const Call &call, const CloudResult<QString> &given) {
    if (restartIfFileChanged(call, given)) return;
    m_telemetryTimer.stop();
    CloudResult<QString> outcome = given;
    if (!outcome.ok() && !isPausedUpload(outcome.error) && call.restarts >= kMaxRestarts &&
        VideoFileStamp::of(call.filePath) != call.stamp) {
        // It kept changing: say so rather than how far out of step it fell.
        outcome.error.description =
            QStringLiteral("The video kept changing while it uploaded. Upload it again once it is saved.");
    }
    if (outcome.ok()) {
        m_s.center.finish(call.hudID, ActiveUpload::Phase::succeeded, UploadCenter::kSuccessLinger);
    } else if (isPausedUpload(outcome.error)) {
        m_s.center.finish(call.hudID, ActiveUpload::Phase::paused, UploadCenter::kFailureLinger);
    } else {
        m_s.center.fail(call.hudID, outcome.error.description);
    }
    // Nothing would run a queued call any more, so the outcome is settled directly.
    if (m_quitting) {
        settle(call, outcome);
        return;
    }
    QPointer<VideoUploadManager> self(this);
    // Queued behind the progress reports already posted to this object, so settle sees the last
    // fraction they brought.
    QMetaObject::invokeMethod(
        this,
        [self, call, outcome] {
            if (self) self->settle(call, outcome);
        },
        Qt::QueuedConnection);
}

void VideoUploadManager::settle(const Call &call, const CloudResult<QString> &outcome) {
    std::optional<double> reached;
    if (m_active && m_active->id == call.uploadID) {
        // Taken before the reset, so that a failed or paused entry shows how far the transfer
        // came. It stays empty when this upload is no longer the active one.
        reached = m_active->progress;
        m_active.reset();
        m_call.reset();
        Q_EMIT activeUploadChanged();
    }
    // A progress report queued behind the completion may have written it.
    m_s.center.setDetailOverride(QString());
    const bool sound = m_s.soundsEnabled && m_s.soundsEnabled();
    if (outcome.ok()) {
        const QString link = *outcome.value;
        m_failed.remove(call.filePath);
        m_records.markUploaded(call.filePath, link);
        const QString id = uniqueIDOf(link);
        QPointer<VideoProcessingMonitor> monitor(&m_s.monitor);
        // Posted to the monitor, so watching begins after this method has returned; the guarded
        // pointer covers a monitor destroyed in between.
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
        // A pause is listed with its progress but sends no notice, unlike a failure.
        recordFailure(call, kPaused, reached);
    } else {
        recordFailure(call, outcome.error.description, reached);
        m_s.notifier.send(QStringLiteral("Upload Failed"), outcome.error.description, sound, true);
    }
}

// Changes no state here: the HUD and the list follow when the transfer reports its end.
void VideoUploadManager::pauseActiveUpload() {
    m_direct->pause();
}

void VideoUploadManager::shutdownForQuit(int timeoutMs) {
    if (!m_active) return;
    // Set before the abort, so that a completion delivered below neither restarts the upload nor
    // queues its settling.
    m_quitting = true;
    logg(LogArea::cloud, QStringLiteral("video upload paused at quit"));
    m_direct->abortAndWait(timeoutMs);
    // The event loop has stopped turning: deliver the transfer's last
    // reports here, so the pause is recorded before the settings close.
    QCoreApplication::sendPostedEvents(m_direct.get(), QEvent::MetaCall);
    // Comes second, because callbacks delivered for the transfer just above may have posted
    // progress to this object.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (m_active && m_call) {
        // The worker did not end in time: record the pause all the same.
        const Call call = *m_call;
        const double reached = m_active->progress;
        m_active.reset();
        m_call.reset();
        m_s.center.setDetailOverride(QString());
        recordFailure(call, kPaused, reached);
        Q_EMIT activeUploadChanged();
    }
}
