#include "capture/vault/CaptureScreenshotWriter.h"

#include "capture/vault/CapturePng.h"
#include "capture/vault/CaptureThumbnailFiles.h"
#include "capture/vault/VaultFiles.h"
#include "capture/vault/VaultLayout.h"
#include "capture/vault/VaultSettings.h"
#include "core/UserNotifier.h"
#include "support/AppLog.h"
#include "support/AtomicFile.h"
#include "support/Numeric.h"
#include "support/WorkerPool.h"

#include <QFile>
#include <QThreadPool>

CaptureScreenshotWriter::CaptureScreenshotWriter(Context context, QObject *parent)
    : QObject(parent), m_c(std::move(context)) {}

CaptureScreenshotWriter::~CaptureScreenshotWriter() = default;

QString CaptureScreenshotWriter::fileName(bool isScrollSnip, const QDateTime &now) {
    return QStringLiteral("Quibra ") + (isScrollSnip ? "Scroll Snip" : "Screenshot") + " " +
           now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss")) + ".png";
}

// The settings are read here, on the main thread; the job carries copies.
CaptureScreenshotWriter::Job CaptureScreenshotWriter::newJob(const QImage &image, bool isScrollSnip,
                                                             const std::optional<QString> &sourceTitle) const {
    Job job;
    job.id = QUuid::createUuid();
    job.isScrollSnip = isScrollSnip;
    job.createdAt = m_c.now();  // the moment of the capture, not of the encode
    job.points = image.deviceIndependentSize();
    job.sourceTitle = sourceTitle;
    job.toSaveFolder = m_c.settings.autoSaveScreenshots();
    if (job.toSaveFolder) job.saveDirectory = m_c.settings.saveDirectory();
    job.mediaPath = m_c.layout.mediaPathFor(job.id);
    return job;
}

std::optional<CaptureHistoryRecord> CaptureScreenshotWriter::write(const QImage &image, bool isScrollSnip,
                                                                   const std::optional<QString> &sourceTitle) {
    const Job job = newJob(image, isScrollSnip, sourceTitle);
    const Outcome outcome = writeFile(m_c.layout, CapturePng::encodeGathered(image), job);
    const QString stamp = outcome.path ? CaptureThumbnailFiles::sourceStamp(*outcome.path) : QString();
    std::optional<CaptureHistoryRecord> record = finish(job, outcome);
    // The caller waits for the file only; its thumbnail follows on the worker.
    if (record) m_encoder.async([this, id = job.id, stamp, image] { storeThumbnail(id, stamp, image); });
    return record;
}

std::shared_ptr<CaptureScreenshotWriter::FileAhead> CaptureScreenshotWriter::prepareFileAhead(bool isScrollSnip) {
    // The folders are made here: the file is written on another thread.
    m_c.layout.ensureDirectories();
    auto ahead = std::make_shared<FileAhead>(newJob(QImage(), isScrollSnip, std::nullopt));
    std::erase_if(m_ahead, [](const std::weak_ptr<FileAhead> &held) { return held.expired(); });
    m_ahead.push_back(ahead);
    return ahead;
}

void CaptureScreenshotWriter::FileAhead::write(const QByteArray &png, QSize pixels, qreal ratio) {
    {
        std::lock_guard lock(m_mutex);
        if (m_handed) return;
        m_handed = true;
        m_png = png;
    }
    // Beside the picture's decode on the grabbing thread.
    WorkerPool::start([self = shared_from_this(), pixels, ratio] { self->writeNow(pixels, ratio); });
}

void CaptureScreenshotWriter::FileAhead::writeNow(QSize pixels, qreal ratio) {
    // m_png and m_job stay as they are once handed over.
    const std::optional<QByteArray> file = CapturePng::adopt(m_png, pixels, ratio);
    std::optional<Outcome> outcome;
    if (file) {
        Job job = m_job;
        job.points = QSizeF(pixels) / ratio;
        outcome = writeFile(GatheredBytes(*file), job);
        outcome->desktopPngKept = true;
        outcome->writtenAhead = true;
    }
    {
        std::lock_guard lock(m_mutex);
        m_outcome = std::move(outcome);
        m_done = true;
    }
    m_ended.notify_all();
}

bool CaptureScreenshotWriter::FileAhead::claim(const QByteArray &png, Job *job) {
    std::lock_guard lock(m_mutex);
    if (m_claimed || !m_handed || m_png != png) return false;
    m_claimed = true;
    *job = m_job;
    return true;
}

std::optional<CaptureScreenshotWriter::Outcome> CaptureScreenshotWriter::FileAhead::written() {
    std::unique_lock lock(m_mutex);
    m_ended.wait(lock, [this] { return m_done; });
    return m_outcome;
}

CaptureScreenshotWriter::FileAhead::~FileAhead() {
    // The write, if any, has ended: it holds this until then.
    if (m_claimed || !m_outcome || !m_outcome->path) return;
    // No capture took the file over: it shows nothing the vault knows of.
    QFile::remove(*m_outcome->path);
    logg(LogArea::history, QStringLiteral("capture file written ahead removed — the capture went no further"));
}

std::shared_ptr<CaptureScreenshotWriter::FileAhead> CaptureScreenshotWriter::claimFileAhead(const QByteArray &png,
                                                                                            Job *job) {
    for (const std::weak_ptr<FileAhead> &held : m_ahead) {
        if (std::shared_ptr<FileAhead> ahead = held.lock())
            if (ahead->claim(png, job)) return ahead;
    }
    return nullptr;
}

void CaptureScreenshotWriter::writeInBackground(const QImage &image, bool isScrollSnip, Completion completion,
                                                const std::optional<QString> &sourceTitle,
                                                const QList<QRect> &ownWindows, const QByteArray &desktopPng) {
    Job job = newJob(image, isScrollSnip, sourceTitle);
    // The desktop's PNG may be on disk already (FileAhead): that file, its
    // name and place are this capture's.
    std::shared_ptr<FileAhead> ahead;
    if (!desktopPng.isEmpty()) {
        Job written;
        ahead = claimFileAhead(desktopPng, &written);
        if (ahead) {
            written.sourceTitle = job.sourceTitle;
            written.points = job.points;
            written.isScrollSnip = job.isScrollSnip;
            job = std::move(written);
        }
    }
    job.ownWindows = ownWindows;
    job.completion = std::move(completion);
    // QImage is implicitly shared: the worker reads this copy while the caller
    // may go on using its own.
    m_encoder.async([this, image, desktopPng, ahead, job = std::move(job)]() mutable {
        // The file written ahead, once its write ended; where the PNG was
        // not kept (or could not be written) the capture writes its own.
        const std::optional<Outcome> written = ahead ? ahead->written() : std::nullopt;
        Outcome outcome;
        if (written && written->path) {
            outcome = *written;
        } else {
            const std::optional<QByteArray> adopted =
                desktopPng.isEmpty() ? std::nullopt : CapturePng::adopt(desktopPng, image);
            const bool kept = adopted.has_value();
            // A screen's PNG goes from the encoder's buffers into the file.
            const std::optional<GatheredBytes> png = kept ? GatheredBytes(*adopted) : CapturePng::encodeGathered(image);
            outcome = writeFile(m_c.layout, png, job);
            outcome.desktopPngKept = kept;
        }
        if (m_afterFileWrite) m_afterFileWrite(outcome.path);
        // Stamped now, before anyone else knows of the file: an edit made
        // before the thumbnail is written leaves that copy stale, not wrong.
        const QString stamp = outcome.path ? CaptureThumbnailFiles::sourceStamp(*outcome.path) : QString();
        const QUuid id = job.id;
        {
            const std::lock_guard lock(m_finishedMutex);
            m_finished.push_back({std::move(job), std::move(outcome)});
        }
        // Posted to the writer's own thread; dropped if the writer is gone by
        // then. finishPending() may have applied the result already, which
        // leaves this call nothing to do.
        QMetaObject::invokeMethod(
            this, [this] { applyFinished(true); }, Qt::QueuedConnection);
        // After the record is on its way: the capture never waits for its
        // thumbnail.
        storeThumbnail(id, stamp, image);
    });
}

void CaptureScreenshotWriter::storeThumbnail(const QUuid &id, const QString &stamp, const QImage &image) const {
    // Made from the picture in memory, so opening the vault never decodes
    // the capture for it. A failure costs only that decode, later.
    if (!stamp.isEmpty() && !CaptureThumbnailFiles(m_c.layout).store(id, stamp, image)) {
        logg(LogArea::history, QStringLiteral("thumbnail not kept for a new capture"));
    }
}

void CaptureScreenshotWriter::finishPending() {
    m_encoder.drain();
    applyFinished(false);
}

void CaptureScreenshotWriter::applyFinished(bool runCompletions) {
    std::vector<Finished> finished;
    {
        const std::lock_guard lock(m_finishedMutex);
        finished.swap(m_finished);
    }
    for (const Finished &f : finished) {
        std::optional<CaptureHistoryRecord> record = finish(f.job, f.outcome);
        if (runCompletions && f.job.completion) f.job.completion(std::move(record));
    }
}

// Writes the PNG to the save folder when automatic saving is on, else (or when
// that folder cannot take it) to Media.
CaptureScreenshotWriter::Outcome CaptureScreenshotWriter::writeFile(const VaultLayout &layout,
                                                                    const std::optional<GatheredBytes> &png,
                                                                    const Job &job) {
    layout.ensureDirectories();
    return writeFile(png, job);
}

CaptureScreenshotWriter::Outcome CaptureScreenshotWriter::writeFile(const std::optional<GatheredBytes> &png,
                                                                    const Job &job) {
    Outcome outcome;
    if (!png) return outcome;
    outcome.encoded = true;
    if (job.toSaveFolder) {
        const QString name = fileName(job.isScrollSnip, job.createdAt);
        const VaultFiles::UniqueWrite written = VaultFiles::createUnique(
            job.saveDirectory, name.chopped(4), QStringLiteral("png"), *png, VaultFiles::defaultFileMode());
        if (written.result) {
            outcome.path = written.path;
            outcome.inUserFolder = true;
            return outcome;
        }
        outcome.saveFolderError = written.result.errorCode;
    }
    const AtomicFile::Result result = AtomicFile::createExclusive(job.mediaPath, *png, 0600);
    if (result) {
        outcome.path = job.mediaPath;
    } else {
        outcome.error = result.errorCode;
    }
    return outcome;
}

std::optional<CaptureHistoryRecord> CaptureScreenshotWriter::finish(const Job &job, const Outcome &outcome) {
    if (!outcome.encoded) {
        logg(LogArea::history, QStringLiteral("recordScreenshot failed to write PNG"));
        return std::nullopt;
    }
    if (outcome.saveFolderError) {
        // The capture must not be lost because the save folder is full,
        // gone or read-only: it was kept in the vault instead.
        logg(LogArea::history, "recordScreenshot: save folder not writable — " +
                                   safeLogDescription("POSIX", *outcome.saveFolderError) +
                                   "; keeping it in vault storage");
    }
    if (!outcome.path) {
        logg(LogArea::history, "recordScreenshot failed to write PNG — " + safeLogDescription("POSIX", outcome.error));
        if (m_c.notifier) {
            m_c.notifier->send(QStringLiteral("Couldn't Save Capture"),
                               QStringLiteral("The capture couldn't be written to disk. Check the free space and "
                                              "folder permissions, then try again."),
                               m_c.settings.notificationSoundsEnabled(), true);
        }
        return std::nullopt;
    }

    logg(LogArea::history,
         "recordScreenshot " + logDescription(job.points) + "pt — " +
             (outcome.inUserFolder ? QStringLiteral("user folder") : QStringLiteral("vault storage")) +
             (outcome.desktopPngKept ? QStringLiteral(", the desktop's PNG kept") : QString()) +
             (outcome.writtenAhead ? QStringLiteral(" before its decode") : QString()));

    CaptureHistoryRecord record;
    record.id = job.id;
    record.kind = job.isScrollSnip ? CaptureHistoryKind::scrollSnip : CaptureHistoryKind::screenshot;
    if (job.sourceTitle && !job.sourceTitle->isEmpty()) {
        record.title = *job.sourceTitle;
        record.titleIsAuto = true;
    } else {
        record.title = job.isScrollSnip ? QStringLiteral("Scroll Snip") : QStringLiteral("Screenshot");
    }
    record.filePath = *outcome.path;
    record.createdAt = job.createdAt;
    record.width = truncToIntClamped(job.points.width());
    record.height = truncToIntClamped(job.points.height());
    m_c.insert(record, job.ownWindows);
    return record;
}
