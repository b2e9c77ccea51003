#include "capture/vault/CaptureHistoryManager.h"

#include "capture/vault/CaptureAdoption.h"
#include "capture/vault/CaptureHistoryClearing.h"
#include "capture/vault/CapturePng.h"
#include "capture/vault/CaptureHistoryRetention.h"
#include "capture/vault/CaptureMoveRecovery.h"
#include "capture/vault/VaultFileScope.h"
#include "capture/vault/VaultFiles.h"
#include "capture/vault/VaultSettings.h"
#include "core/UserNotifier.h"
#include "support/AppLog.h"
#include "support/AtomicFile.h"
#include "support/Numeric.h"
#include "support/SharedInstance.h"
#include "support/JsonAdapters.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLocale>

#include <algorithm>

namespace {

bool hasNameToPush(const CaptureHistoryRecord &record) {
    const QString trimmed = record.title.trimmed();
    return !record.hasGenericTitle() && !trimmed.isEmpty();
}

}  // namespace

CaptureHistoryManager::CaptureHistoryManager(const VaultSettings &settings, UserNotifier *notifier,
                                             const QString &supportDir, QObject *parent)
    : QObject(parent),
      m_settings(settings),
      m_notifier(notifier),
      m_layout(supportDir),
      m_naming(settings,
               {[this](const QUuid &id) {
                    const auto it = find(id);
                    return it != m_records.end() && !it->ocrText;
                },
                [this](const QUuid &id, const CaptureHistoryNaming::Recognition &result) {
                    applyRecognizedText(id, result);
                },
                [this](const QUuid &id, const TitleGenerator::Naming &naming) { applyRefinedNaming(naming, id); }}) {
    m_layout.ensureDirectories();
    m_index = std::make_unique<CaptureHistoryIndexStore>(m_layout);
    m_records = m_index->takeLoadedRecords();
    // Before the first scan: a relocation cut short is finished or rolled
    // back, so the scan does not adopt moved files as new captures.
    recoverInterruptedRelocation();
    m_clearing = std::make_unique<CaptureHistoryClearing>(m_layout);
    m_thumbnails = std::make_unique<CaptureThumbnails>([this](const QUuid &id) { return record(id); });
    connect(this, &CaptureHistoryManager::thumbnailsInvalidated, m_thumbnails.get(), &CaptureThumbnails::invalidate);
    m_folderSync = std::make_unique<CaptureFolderSync>(
        this, CaptureFolderSync::Host{[this] { return scanRequest(); },
                                      [this](std::vector<CaptureHistoryRecord> found, int known) {
                                          adoptScanned(std::move(found), known);
                                      }});
    // The index may be older than the folders (or gone): adopt what they hold.
    syncWithFileSystem();
    connect(&m_settings, &VaultSettings::textRecognitionChanged, this,
            &CaptureHistoryManager::textRecognitionSettingChanged);
}

CaptureHistoryManager::~CaptureHistoryManager() {
    forgetShared(this);
    // Files a relocation already moved are followed before the last save;
    // relocations not yet started leave everything where it is.
    m_waitingRelocations.clear();
    m_folderSync->stop();
    m_folderSync.reset();
    m_thumbnails.reset();
    m_index.reset();  // finishes the queued write while `this` is whole
}

std::optional<CaptureHistoryRecord> CaptureHistoryManager::record(const QUuid &id) const {
    auto it = std::find_if(m_records.begin(), m_records.end(), [&](const auto &r) { return r.id == id; });
    if (it == m_records.end()) return std::nullopt;
    return *it;
}

std::vector<CaptureHistoryRecord>::iterator CaptureHistoryManager::find(const QUuid &id) {
    return std::find_if(m_records.begin(), m_records.end(), [&](const auto &r) { return r.id == id; });
}

QDateTime CaptureHistoryManager::now() const {
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void CaptureHistoryManager::save() {
    m_index->save(m_records);
}

void CaptureHistoryManager::flush() {
    m_index->flush();
}

// Every change of the list: observers hear of it, then the index is saved.
void CaptureHistoryManager::changed(bool thumbnails) {
    if (thumbnails) Q_EMIT thumbnailsInvalidated();
    Q_EMIT recordsChanged();
    save();
}

// ---------------------------------------------------------------------------
// New captures

QString CaptureHistoryManager::captureFileName(bool isScrollSnip, const QDateTime &now) {
    return QStringLiteral("Quibra ") + (isScrollSnip ? "Scroll Snip" : "Screenshot") + " " +
           now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss")) + ".png";
}

std::optional<double> CaptureHistoryManager::dpiProperties(const QImage &image, int pixelWidth) {
    return CapturePng::dpiProperties(image, pixelWidth);
}

std::optional<QSize> CaptureHistoryManager::imagePixelSize(const QString &path) {
    return CapturePng::imagePixelSize(path);
}

std::optional<CaptureHistoryRecord> CaptureHistoryManager::recordScreenshot(const QImage &image, bool isScrollSnip,
                                                                            const std::optional<QString> &sourceTitle) {
    const QDateTime createdAt = now();
    return recordEncodedScreenshot(CapturePng::encode(image), image.deviceIndependentSize(), isScrollSnip, createdAt,
                                   sourceTitle);
}

void CaptureHistoryManager::recordScreenshotInBackground(
    const QImage &image, bool isScrollSnip, std::function<void(std::optional<CaptureHistoryRecord>)> completion,
    const std::optional<QString> &sourceTitle) {
    const QDateTime createdAt = now();  // the moment of the capture, not of the encode
    // QImage is implicitly shared: the worker reads this copy while the caller
    // may go on using its own.
    m_encoder.async([this, image, isScrollSnip, createdAt, sourceTitle, completion = std::move(completion)]() mutable {
        std::optional<QByteArray> png = CapturePng::encode(image);
        const QSizeF points = image.deviceIndependentSize();
        // Posted to the store's own thread; dropped if the store is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, png = std::move(png), points, isScrollSnip, createdAt, sourceTitle,
             completion = std::move(completion)] {
                auto record = recordEncodedScreenshot(png, points, isScrollSnip, createdAt, sourceTitle);
                if (completion) completion(std::move(record));
            },
            Qt::QueuedConnection);
    });
}

// Writes the PNG to the save folder when automatic saving is on, else (or when
// that folder cannot take it) to Media. nullopt, with a notice, when no file
// could be written.
std::optional<QString> CaptureHistoryManager::writeCaptureFile(const QByteArray &png, const QUuid &id,
                                                               bool isScrollSnip, const QDateTime &createdAt,
                                                               bool *inUserFolder) {
    *inUserFolder = false;
    if (m_settings.autoSaveScreenshots()) {
        const QString name = captureFileName(isScrollSnip, createdAt);
        const VaultFiles::UniqueWrite written = VaultFiles::createUnique(
            m_settings.saveDirectory(), name.chopped(4), QStringLiteral("png"), png, VaultFiles::defaultFileMode());
        if (written.result) {
            *inUserFolder = true;
            return written.path;
        }
        // The capture must not be lost because the save folder is full,
        // gone or read-only: keep it in the vault instead.
        logg(LogArea::history, "recordScreenshot: save folder not writable — " +
                                   safeLogDescription("POSIX", written.result.errorCode) +
                                   "; keeping it in vault storage");
    }
    const QString path = m_layout.mediaPathFor(id);
    const AtomicFile::Result result = AtomicFile::createExclusive(path, png, 0600);
    if (result) return path;
    logg(LogArea::history, "recordScreenshot failed to write PNG — " + safeLogDescription("POSIX", result.errorCode));
    if (m_notifier) {
        m_notifier->send(QStringLiteral("Couldn't Save Capture"),
                         QStringLiteral("The capture couldn't be written to disk. Check the free space and "
                                        "folder permissions, then try again."),
                         m_settings.notificationSoundsEnabled(), true);
    }
    return std::nullopt;
}

std::optional<CaptureHistoryRecord> CaptureHistoryManager::recordEncodedScreenshot(
    const std::optional<QByteArray> &png, const QSizeF &points, bool isScrollSnip, const QDateTime &createdAt,
    const std::optional<QString> &sourceTitle) {
    m_layout.ensureDirectories();
    const QUuid id = QUuid::createUuid();
    if (!png) {
        logg(LogArea::history, QStringLiteral("recordScreenshot failed to write PNG"));
        return std::nullopt;
    }
    bool inUserFolder = false;
    const std::optional<QString> target = writeCaptureFile(*png, id, isScrollSnip, createdAt, &inUserFolder);
    if (!target) return std::nullopt;

    logg(LogArea::history, "recordScreenshot " + logDescription(points) + "pt — " +
                               (inUserFolder ? QStringLiteral("user folder") : QStringLiteral("vault storage")));

    CaptureHistoryRecord record;
    record.id = id;
    record.kind = isScrollSnip ? CaptureHistoryKind::scrollSnip : CaptureHistoryKind::screenshot;
    if (sourceTitle && !sourceTitle->isEmpty()) {
        record.title = *sourceTitle;
        record.titleIsAuto = true;
    } else {
        record.title = isScrollSnip ? QStringLiteral("Scroll Snip") : QStringLiteral("Screenshot");
    }
    record.filePath = *target;
    record.createdAt = createdAt;
    record.width = truncToIntClamped(points.width());
    record.height = truncToIntClamped(points.height());
    insert(record);
    return record;
}

void CaptureHistoryManager::insert(CaptureHistoryRecord record) {
    // The same form the index is read in: one record per file.
    record.filePath = VaultFileScope::normalized(record.filePath);
    // Always later on the main thread, even when called there: callers rely
    // on getting the record back before the list changes.
    QMetaObject::invokeMethod(
        this,
        [this, record = std::move(record)]() {
            // One record per file, however its path is spelt ("Saves//x.png").
            const QString path = CaptureAdoption::comparablePath(record.filePath);
            std::erase_if(m_records,
                          [&](const auto &r) { return CaptureAdoption::comparablePath(r.filePath) == path; });
            m_records.insert(m_records.begin(), record);
            executePrune();
            changed(false);
            if (m_settings.textRecognition() && !record.ocrText) m_naming.recognize(record);
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Retention

bool CaptureHistoryManager::isManaged(const CaptureHistoryRecord &record) const {
    return AppPaths::isInside(record.filePath, mediaDirectory());
}

void CaptureHistoryManager::prune() {
    executePrune();
    Q_EMIT recordsChanged();
}

void CaptureHistoryManager::executePrune() {
    const CaptureHistoryRetention::Policy policy{m_settings.historyRetentionDays(), m_settings.historyMaxItems()};
    CaptureHistoryRetention::Steps steps;
    steps.isManaged = [this](const CaptureHistoryRecord &r) { return isManaged(r); };
    steps.moveToTrash = [this](const CaptureHistoryRecord &r) { return moveBackingFileToTrash(r); };
    steps.removed = [this](const CaptureHistoryRecord &r) { deleteSidecars(r); };
    m_records = CaptureHistoryRetention::prune(m_records, policy, now(), steps);
}

bool CaptureHistoryManager::moveBackingFileToTrash(const CaptureHistoryRecord &record) {
    return CaptureHistoryClearing::trashFile(record.filePath, m_layout, m_settings.saveDirectory());
}

// ---------------------------------------------------------------------------
// Record operations

std::optional<QImage> CaptureHistoryManager::image(const CaptureHistoryRecord &record) const {
    if (!record.isImage()) return std::nullopt;
    QImageReader reader(record.filePath);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    if (record.width > 0 && record.height > 0) {
        image.setDevicePixelRatio(static_cast<double>(image.width()) / static_cast<double>(record.width));
    }
    return image;
}

void CaptureHistoryManager::pushMetadataIfNamed(const QUuid &id) {
    const std::optional<CaptureHistoryRecord> current = record(id);
    if (current && hasNameToPush(*current) && m_syncMetadata) m_syncMetadata(*current);
}

void CaptureHistoryManager::markUploaded(const QString &filePath, const QString &remoteURL) {
    auto it = std::find_if(m_records.begin(), m_records.end(), [&](const auto &r) { return r.filePath == filePath; });
    if (it != m_records.end()) markUploaded(it->id, remoteURL);
}

void CaptureHistoryManager::markUploaded(const QUuid &recordID, const QString &remoteURL) {
    auto it = find(recordID);
    if (it == m_records.end()) return;
    it->remoteURL = remoteURL;
    changed(false);
    pushMetadataIfNamed(recordID);
}

void CaptureHistoryManager::updateDetails(const QUuid &recordID, const QString &title,
                                          const std::optional<QString> &caption) {
    auto it = find(recordID);
    if (it == m_records.end()) return;
    const QString newTitle = title.trimmed();
    if (!newTitle.isEmpty()) {
        it->title = newTitle;
        it->titleIsAuto = false;
    }
    if (caption) {
        const QString newCaption = caption->trimmed();
        it->caption = newCaption.isEmpty() ? std::nullopt : std::optional<QString>(newCaption);
        it->captionIsAuto = false;
    }
    const CaptureHistoryRecord updated = *it;
    changed(false);
    if (m_syncMetadata) m_syncMetadata(updated);
}

void CaptureHistoryManager::sendTrashFailureNotice(int count) {
    if (!m_notifier) return;
    const QString body = QString::number(count) + (count == 1 ? " capture" : " captures") +
                         " stayed in the Vault. Check the file permissions and try again.";
    m_notifier->send(QStringLiteral("Couldn't Move to Trash"), body, m_settings.notificationSoundsEnabled(), true);
}

bool CaptureHistoryManager::deleteRecord(const CaptureHistoryRecord &record) {
    // The caller's copy may be stale: the file may have been relocated, or
    // the record replaced by a newer one of the same file or removed. Only
    // the vault's current record says which file is this capture's; a record
    // that is no longer listed owns no file here, so nothing is touched.
    const auto it = find(record.id);
    if (it == m_records.end()) return true;
    const CaptureHistoryRecord current = *it;
    if (!moveBackingFileToTrash(current)) {
        sendTrashFailureNotice(1);
        return false;
    }
    std::erase_if(m_records, [&](const auto &r) { return r.id == current.id; });
    deleteSidecars(current);
    changed(true);
    return true;
}

int CaptureHistoryManager::clear() {
    std::vector<CaptureHistoryRecord> stayed;
    for (const CaptureHistoryRecord &r : m_records) {
        if (moveBackingFileToTrash(r)) {
            deleteSidecars(r);
        } else {
            stayed.push_back(r);
        }
    }
    m_records = std::move(stayed);
    return finishClear();
}

int CaptureHistoryManager::finishClear() {
    changed(true);
    const int count = static_cast<int>(m_records.size());
    if (count > 0) sendTrashFailureNotice(count);
    return count;
}

bool CaptureHistoryManager::clearInBackground(std::function<void(int, int)> progress,
                                              std::function<void(int)> completion) {
    CaptureHistoryClearing::Job job;
    job.records = m_records;
    job.saveFolder = m_settings.saveDirectory();
    job.removed = [this](const CaptureHistoryRecord &r) { m_savedEdits.deleteSidecars(r); };
    job.progress = std::move(progress);
    job.finished = [this, completion = std::move(completion)](const QSet<QUuid> &trashed) {
        // Captures added while the files moved were not part of the request.
        std::erase_if(m_records, [&](const CaptureHistoryRecord &r) { return trashed.contains(r.id); });
        const int stayed = finishClear();
        if (completion) completion(stayed);
    };
    return m_clearing->start(std::move(job), this);
}

std::optional<QString> CaptureHistoryManager::fileSizeString(const CaptureHistoryRecord &record) const {
    const QFileInfo info(record.filePath);
    if (!info.exists()) return std::nullopt;
    // Decimal units, as file sizes are shown elsewhere on the desktop.
    return QLocale().formattedDataSize(info.size(), 1, QLocale::DataSizeSIFormat);
}

int64_t CaptureHistoryManager::totalDiskUsageBytes() const {
    QStringList paths;
    paths.reserve(int(m_records.size()));
    for (const CaptureHistoryRecord &r : m_records) paths.append(r.filePath);
    return totalDiskUsageBytes(paths);
}

int64_t CaptureHistoryManager::totalDiskUsageBytes(const QStringList &paths) {
    int64_t total = 0;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.exists()) total += info.size();
    }
    return total;
}

void CaptureHistoryManager::applyTrim(const QUuid &recordID, int64_t newDuration) {
    auto it = find(recordID);
    if (it == m_records.end()) return;
    it->duration = newDuration;
    changed(true);
}

// ---------------------------------------------------------------------------
// Saved edits and relocation

bool CaptureHistoryManager::saveEdits(const EditorEdits &edits, const QImage &flattened, const QUuid &recordID) {
    auto it = find(recordID);
    if (it == m_records.end()) {
        logg(LogArea::history, "saveEdits: no record " + JsonAdapters::uuidString(recordID).left(8));
        return false;
    }
    bool editsWritten = false;
    const std::optional<CaptureHistoryRecord> saved = m_savedEdits.save(*it, edits, flattened, &editsWritten);
    if (!saved) return false;
    // The flattened image did replace the file: the record follows it even
    // when the edits themselves could not be kept.
    *it = *saved;
    changed(true);
    return editsWritten;
}

std::optional<CaptureHistoryManager::Editable> CaptureHistoryManager::editable(
    const CaptureHistoryRecord &record) const {
    return m_savedEdits.editable(record);
}

void CaptureHistoryManager::deleteSidecars(const CaptureHistoryRecord &record) {
    m_savedEdits.deleteSidecars(record);
}

std::vector<CaptureHistoryRecord> CaptureHistoryManager::capturesLiving(const QString &folder) const {
    return CaptureHistoryRelocation::capturesLiving(m_records, folder);
}

void CaptureHistoryManager::saveDirectoryChanged(const QString &from, const QString &to, RelocateMode mode) {
    static const char *const names[] = {"move", "copy", "leave"};
    logg(LogArea::history, QStringLiteral("save location changed — mode ") + names[static_cast<int>(mode)]);
    // A change made while files are still moving starts from where that
    // relocation leaves the captures, not from a list it is about to change.
    if (m_relocating) {
        m_waitingRelocations.push_back({from, to, mode});
        return;
    }
    startRelocation(from, to, mode);
}

void CaptureHistoryManager::startRelocation(const QString &from, const QString &to, RelocateMode mode) {
    CaptureHistoryRelocation::Plan plan = CaptureHistoryRelocation::plan(m_records, from, to, mode);
    if (plan.items.empty()) {
        Q_EMIT thumbnailsInvalidated();
        syncWithFileSystem();
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT relocationFinished(0, 0); }, Qt::QueuedConnection);
        return;
    }
    // Copies across file systems can take minutes: the file work runs on the
    // sync queue, the records follow here, found by id.
    m_relocating = true;
    auto items = plan.items;
    m_folderSync->relocate(std::move(plan.items), to, plan.mode, std::move(plan.reserved), m_layout.moveJournalPath(),
                           [this, items = std::move(items)](const std::vector<CaptureRelocator::Outcome> &outcomes) {
                               finishRelocation(items, outcomes);
                           });
}

void CaptureHistoryManager::finishRelocation(const std::vector<CaptureRelocator::Item> &items,
                                             const std::vector<CaptureRelocator::Outcome> &outcomes) {
    const CaptureHistoryRelocation::Applied applied = CaptureHistoryRelocation::apply(m_records, items, outcomes);
    m_relocating = false;
    changed(true);
    // The journal goes only once the index naming the new places is on disk.
    m_index->flush();
    QFile::remove(m_layout.moveJournalPath());
    syncWithFileSystem();
    Q_EMIT relocationFinished(applied.relocated, applied.failed);
    if (!m_waitingRelocations.empty()) {
        const WaitingRelocation next = m_waitingRelocations.front();
        m_waitingRelocations.pop_front();
        startRelocation(next.from, next.to, next.mode);
    }
}

void CaptureHistoryManager::recoverInterruptedRelocation() {
    const QString path = m_layout.moveJournalPath();
    const CaptureMoveJournal::Loaded loaded = CaptureMoveJournal::read(path);
    if (!loaded.present) return;
    if (!loaded.journal) {
        logg(LogArea::history, QStringLiteral("relocation journal unreadable — set aside"));
        AtomicFile::setAside(path);
        return;
    }
    const CaptureMoveRecovery::Outcome outcome = CaptureMoveRecovery::recover(*loaded.journal, m_records);
    logg(LogArea::history, QStringLiteral("relocation recovered — %1 finished, %2 kept in place, %3 duplicates dropped")
                               .arg(outcome.finished)
                               .arg(outcome.rolledBack)
                               .arg(outcome.duplicatesDropped));
    if (outcome.recordsChanged) {
        save();
        flush();
    }
    QFile::remove(path);
}

// ---------------------------------------------------------------------------
// Folder synchronisation and thumbnails

void CaptureHistoryManager::syncWithFileSystem() {
    m_folderSync->request();
}

CaptureFolderScanner::Request CaptureHistoryManager::scanRequest() const {
    CaptureFolderScanner::Request request;
    request.knownPaths.reserve(m_records.size());
    for (const CaptureHistoryRecord &r : m_records) request.knownPaths.push_back(r.filePath);
    request.mediaDirectory = mediaDirectory();
    request.saveDirectory = m_settings.saveDirectory();
    request.adoptsLooseImages = m_settings.autoSaveScreenshots();
    request.scanTime = now();
    return request;
}

void CaptureHistoryManager::adoptScanned(std::vector<CaptureHistoryRecord> found, int known) {
    logg(LogArea::history, QStringLiteral("scan — %1 known, adopting %2").arg(known).arg(found.size()));
    int adopted = 0;
    if (!found.empty()) {
        std::vector<CaptureHistoryRecord> merged = CaptureFolderSync::merge(m_records, std::move(found), &adopted);
        if (adopted > 0) {
            m_records = std::move(merged);
            executePrune();
            changed(false);
        }
    }
    Q_EMIT folderSyncFinished(adopted);
}

void CaptureHistoryManager::thumbnailAsync(const CaptureHistoryRecord &record, int maxPixelSize,
                                           std::function<void(std::optional<QImage>)> completion) {
    // The vault's own copy when it has one: a caller's copy may name a file
    // that has moved since.
    const std::optional<CaptureHistoryRecord> current = this->record(record.id);
    m_thumbnails->thumbnailAsync(current ? *current : record, maxPixelSize, std::move(completion));
}

// ---------------------------------------------------------------------------
// Sharing

void CaptureHistoryManager::setSharingServices(ClipboardWriter *clipboard, SnipUploader *uploader) {
    m_sharing.reset();
    if (clipboard && uploader)
        m_sharing = std::make_unique<CaptureHistorySharing>(*this, *clipboard, *uploader, m_notifier);
}

void CaptureHistoryManager::copy(const CaptureHistoryRecord &record) {
    if (m_sharing) m_sharing->copy(record);
}

void CaptureHistoryManager::uploadImage(const CaptureHistoryRecord &record, const QString &apiKey,
                                        std::function<void(SnipUploadResult)> completion) {
    if (m_sharing) {
        m_sharing->uploadImage(record, apiKey, std::move(completion));
        return;
    }
    if (completion) {
        completion(SnipUploadResult::failure({QStringLiteral("SnipUploader"), UnavailableSnipUploader::kErrorCode,
                                              QStringLiteral("Uploads aren't available in this build yet.")}));
    }
}
