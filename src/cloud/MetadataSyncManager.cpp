/*
 * Holds caption changes in memory and on disk and posts them one after another. enqueue stores a
 * job, saves the list and schedules flushNext, which hands the job that has been due longest to
 * the poster. The answer reaches finish, which removes or defers the job, saves, and schedules
 * flushNext again. m_isSending joins the two ends: it is set before the post and cleared in
 * finish, so wake-ups in between do nothing. Jobs loaded at construction wait until resume or
 * enqueue supplies a key.
 */
#include "cloud/MetadataSyncManager.h"

#include "capture/DelayedTaskScheduler.h"
#include "capture/vault/CaptureHistoryRecord.h"
#include "cloud/FormPoster.h"
#include "core/ServiceConfig.h"
#include "support/AppLog.h"
#include "support/AppPaths.h"
#include "support/AtomicFile.h"
#include "support/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <algorithm>
#include <array>

MetadataSyncManager::MetadataSyncManager(FormPoster &poster, const ServiceConfig &config,
                                         DelayedTaskScheduler &scheduler, QString directory, QObject *parent)
    : QObject(parent),
      m_poster(poster),
      m_config(config),
      m_scheduler(scheduler),
      m_directory(std::move(directory)),
      m_filePath(QDir(m_directory).filePath(QStringLiteral("pending.json"))),
      m_clock([] { return QDateTime::currentDateTimeUtc(); }) {
    AppPaths::ensurePrivateDir(m_directory);
    // Narrows the rights of a file that already exists; when there is none yet, the call fails and
    // the result is ignored.
    QFile::setPermissions(m_filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    load();
}

MetadataSyncManager::~MetadataSyncManager() {
    *m_alive = false;
    forgetShared(this);
    m_writer.drain();
}

// Attempts count from 1: the first failure gives table[0], 5 s, the third table[2], 120 s. The
// clamp keeps the index in range, so 0 also gives 5 s and 7 or more stays at 3600 s.
std::chrono::seconds MetadataSyncManager::retryDelay(int attempts) {
    static constexpr std::array<int, 6> table{5, 30, 120, 600, 1800, 3600};
    return std::chrono::seconds(table[std::clamp(attempts - 1, 0, 5)]);
}

QString MetadataSyncManager::uniqueIDFromLink(const QString &link) {
    const QUrl url(link);
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return segments.isEmpty() ? QString() : segments.last();
}

void MetadataSyncManager::load() {
    QFile file;
    const RegularFile::Check check = RegularFile::open(file, m_filePath, kMaxFileBytes);
    if (check.status == RegularFile::Status::missing) return;
    if (!check) {
        // Something that is no job file sits there: keep it for a look and
        // start empty.
        logg(LogArea::cloud, QStringLiteral("metadata sync file set aside — %1").arg(RegularFile::describe(check)));
        AtomicFile::setAside(m_filePath);
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    const auto decoded = MetadataSyncFile::decode(bytes);
    m_jobs = decoded.jobs;
    if (decoded.damaged > 0 || decoded.wholeFileDamaged) {
        // The original stays beside the file; the jobs that could be read go
        // on, and the next save writes only them.
        logg(LogArea::cloud,
             QStringLiteral("metadata sync file damaged — kept %1 jobs, %2 unreadable")
                 .arg(m_jobs.size())
                 .arg(decoded.wholeFileDamaged ? QStringLiteral("file") : QString::number(decoded.damaged)));
        // Must come before persist, which writes to the same path and would replace the damaged
        // original.
        AtomicFile::setAside(m_filePath);
        persist();
    }
}

void MetadataSyncManager::persist() {
    const QByteArray data = MetadataSyncFile::encode(m_jobs);
    // Empty means that encoding failed, so the file on disk is left as it is. A queue without jobs
    // encodes to "[]" and is written, which is how the last finished job leaves the file.
    if (data.isEmpty()) return;
    // The lambda captures copies, so the writer's thread never touches m_jobs while the main
    // thread changes it.
    m_writer.async([directory = m_directory, path = m_filePath, data] {
        AppPaths::ensurePrivateDir(directory);
        // A failed write leaves the last good file; the jobs in memory stay
        // and the next change writes them again.
        AtomicFile::write(path, data, 0600);
    });
}

void MetadataSyncManager::flush() {
    m_writer.drain();
}

void MetadataSyncManager::resume(const QString &apiKey) {
    m_apiKey = apiKey.trimmed();
    scheduleFlush(std::chrono::milliseconds(0));
}

void MetadataSyncManager::enqueue(Kind kind, const QString &uniqueID, const QString &title, const QString &description,
                                  const QString &apiKey) {
    const QString key = apiKey.trimmed();
    if (!key.isEmpty()) m_apiKey = key;
    // The fresh id tells this job from one it replaces under the same key, and finish relies on
    // that. Zero attempts and the current time make it due at once, with no delay inherited from
    // the old job.
    MetadataSyncJob job{QUuid::createUuid(), kind, uniqueID, title, description, 0, m_clock()};
    const QString replacement = job.replacementKey();
    std::erase_if(m_jobs, [&](const MetadataSyncJob &j) { return j.replacementKey() == replacement; });
    m_jobs.push_back(std::move(job));
    persist();
    scheduleFlush(std::chrono::milliseconds(0));
}

void MetadataSyncManager::enqueueRecord(const CaptureHistoryRecord &record, const QString &apiKey) {
    if (!record.remoteURL || record.remoteURL->trimmed().isEmpty()) return;
    const QString uniqueID = uniqueIDFromLink(*record.remoteURL);
    if (uniqueID.isEmpty()) return;
    enqueue(record.kind == CaptureHistoryKind::video ? Kind::video : Kind::snip, uniqueID, record.title,
            record.caption.value_or(QString()), apiKey);
}

// One handle is held at a time; storing the new one releases the previous wake-up's.
void MetadataSyncManager::scheduleFlush(std::chrono::milliseconds delay) {
    m_retry = m_scheduler.schedule(delay, [this] { flushNext(); });
}

// Returning early loses no job: finish schedules another run after a send, and enqueue and resume
// do so when a job or a key arrives.
void MetadataSyncManager::flushNext() {
    // The handle of the running wake-up goes with the next schedule.
    if (m_isSending || m_jobs.empty() || m_apiKey.isEmpty()) return;
    const QDateTime now = m_clock();
    const MetadataSyncJob *due = nullptr;
    const MetadataSyncJob *earliest = nullptr;
    for (const MetadataSyncJob &job : m_jobs) {
        if (!earliest || job.nextAttempt < earliest->nextAttempt) earliest = &job;
        // The strict comparison leaves a tie with the job nearer the front of the list. A retry
        // whose time has passed goes before a job added just now, since its nextAttempt is older.
        if (job.nextAttempt <= now && (!due || job.nextAttempt < due->nextAttempt)) due = &job;
    }
    if (!due) {
        // Sleeps until the earliest job is due, but at least 100 ms: 5 s ahead waits 5000 ms, 20
        // ms ahead waits 100, which prevents a run of tiny wake-ups.
        const qint64 wait = std::max<qint64>(100, now.msecsTo(earliest->nextAttempt));
        scheduleFlush(std::chrono::milliseconds(wait));
        return;
    }
    // A copy, because enqueue may erase or reallocate entries of m_jobs while the request is in
    // flight, leaving the pointer dangling.
    const MetadataSyncJob job = *due;
    m_isSending = true;

    FormEncoding::Fields fields;
    QString path;
    if (job.kind == Kind::video) {
        path = QString::fromLatin1(kVideoPath);
        fields = {{QStringLiteral("apikey"), m_apiKey},
                  {QStringLiteral("unique_id"), job.uniqueID},
                  {QStringLiteral("title"), job.title},
                  {QStringLiteral("description"), job.description}};
    } else {
        path = QString::fromLatin1(kSnipPath);
        fields = {{QStringLiteral("uniqueid"), job.uniqueID},
                  {QStringLiteral("apikey"), m_apiKey},
                  {QStringLiteral("imageData"), QString()},
                  {QStringLiteral("title"), job.title},
                  {QStringLiteral("description"), job.description}};
    }
    const auto endpoint = m_config.endpoint(path);
    std::weak_ptr<bool> alive = m_alive;
    m_poster.postForm(endpoint ? endpoint->toString() : QString(), fields,
                      [this, alive, job](std::optional<CloudError> error) {
                          // The poster answers on the main thread; hop in
                          // line behind what runs now all the same.
                          QMetaObject::invokeMethod(
                              this,
                              [this, alive, job, error] {
                                  if (alive.lock()) finish(job, error);
                              },
                              Qt::QueuedConnection);
                      });
}

void MetadataSyncManager::finish(const MetadataSyncJob &job, const std::optional<CloudError> &error) {
    m_isSending = false;
    // Looked up by id, not by replacement key: if the title was changed during the send, the newer
    // job has the same key but another id. It is then neither erased by the old job's success nor
    // delayed by its failure.
    auto pending = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const MetadataSyncJob &j) { return j.id == job.id; });
    if (error) {
        // A job replaced meanwhile is not deferred: its successor goes next.
        if (pending != m_jobs.end()) {
            // Raised before retryDelay is asked, so the first failure passes 1 and waits 5 s.
            pending->attempts += 1;
            pending->nextAttempt = m_clock().addSecs(retryDelay(pending->attempts).count());
        }
        logg(LogArea::cloud, QStringLiteral("metadata sync deferred — %1, %2 pending")
                                 .arg(safeLogDescription(error->domain, error->code))
                                 .arg(m_jobs.size()));
    } else {
        if (pending != m_jobs.end()) m_jobs.erase(pending);
        logg(LogArea::cloud, QStringLiteral("metadata sync completed — %1 pending").arg(m_jobs.size()));
    }
    persist();
    Q_EMIT sendFinished(!error);
    // Runs after failures too: flushNext sends another job that is due, or else sleeps until the
    // earliest one.
    scheduleFlush(std::chrono::milliseconds(0));
}
