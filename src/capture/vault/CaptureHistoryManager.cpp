#include "capture/vault/CaptureHistoryManager.h"

#include "capture/vault/CaptureAdoption.h"
#include "capture/vault/CaptureRelocationTexts.h"
#include "capture/vault/CaptureThumbnailFiles.h"
#include "capture/vault/CaptureThumbnailRenderer.h"
#include "capture/vault/VaultFileScope.h"
#include "capture/vault/VaultSettings.h"
#include "core/UserNotifier.h"
#include "support/AppLog.h"
#include "support/SerialQueue.h"

#include <QCoreApplication>
#include <QDir>

#include <QPointer>

#include <algorithm>
#include <memory>

CaptureHistoryManager::CaptureHistoryManager(const VaultSettings &settings, UserNotifier *notifier,
                                             const QString &supportDir, QObject *parent)
    : QObject(parent), m_settings(settings), m_notifier(notifier), m_layout(supportDir) {
    m_layout.ensureDirectories();
    if (const int removed = m_layout.removeStaleTemporaries())
        logg(LogArea::history, QStringLiteral("removed %1 temporary files of interrupted writes").arg(removed));
    m_index = std::make_unique<CaptureHistoryIndexStore>(m_layout);
    // Thumbnails come from the small copies on disk when they are current.
    // Copies made on the way are written on a thread of their own, after
    // the picture went to the view; its last jobs finish when the
    // thumbnails go.
    auto files = std::make_shared<const CaptureThumbnailFiles>(m_layout);
    // Encoding the copies yields to the decoding of the pictures a window
    // waits for (a first opening decodes a whole screen of captures and
    // writes two copies of each).
    auto writes = std::make_shared<SerialQueue>(QStringLiteral("com.quibra.capturehistory.thumbfiles"),
                                                SerialQueue::Priority::background);
    m_thumbnails = std::make_unique<CaptureThumbnails>(
        [this](const QUuid &id) { return record(id); },
        [files, writes](const CaptureHistoryRecord &record, int maxPixelSize, const MediaReadOptions &options) {
            return files->thumbnail(record, maxPixelSize, options, &CaptureThumbnailRenderer::generateThumbnail,
                                    [writes](std::function<void()> job) { writes->async(std::move(job)); });
        });
    connect(this, &CaptureHistoryManager::thumbnailsInvalidated, m_thumbnails.get(), &CaptureThumbnails::invalidate);
    m_folderSync = std::make_unique<CaptureFolderSync>(
        this, CaptureFolderSync::Host{[this] { return scanRequest(); },
                                      [this](std::vector<CaptureHistoryRecord> found, int known) {
                                          adoptScanned(std::move(found), known);
                                      }});
    m_relocations = std::make_unique<CaptureRelocationQueue>(CaptureRelocationQueue::Context{
        m_list, m_layout, *m_folderSync, [this] { flush(); }, [this] { Q_EMIT thumbnailsInvalidated(); }});
    connect(m_relocations.get(), &CaptureRelocationQueue::finished, this, &CaptureHistoryManager::relocationFinished);
    // The index of a large vault takes a good part of a second to read: it
    // is read on the index's worker, and its records join the list on this
    // thread once read (see adoptLoadedRecords).
    m_index->loadInBackground([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (adoptLoadedRecords()) openLoadedVault();
            },
            Qt::QueuedConnection);
    });
}

bool CaptureHistoryManager::adoptLoadedRecords(bool announce) {
    if (m_loaded.load()) return false;
    std::vector<CaptureHistoryRecord> loaded = m_index->takeLoadedRecords();
    // A capture deleted while the index was read stays deleted, whichever
    // record named its file.
    std::erase_if(loaded, [this](const CaptureHistoryRecord &r) {
        return std::any_of(
            m_droppedWhileLoading.begin(), m_droppedWhileLoading.end(), [&](const CaptureHistoryRecord &dropped) {
                return dropped.id == r.id ||
                       CaptureAdoption::comparablePath(dropped.filePath) == CaptureAdoption::comparablePath(r.filePath);
            });
    });
    const bool changedMeanwhile = !m_list.records().empty() || !m_droppedWhileLoading.empty();
    m_droppedWhileLoading.clear();
    // The captures added meanwhile go first, oldest first, as their inserts
    // would have put them: each in place of a read record of the same file.
    std::vector<CaptureHistoryRecord> added = std::move(m_list.records());
    m_list.replace(std::move(loaded));
    for (auto it = added.rbegin(); it != added.rend(); ++it) m_list.putFirst(std::move(*it));
    m_loaded.store(true);
    if (changedMeanwhile) m_removal.prune();
    if (announce) Q_EMIT recordsChanged();
    // The index then holds what the list holds; a list unchanged since the
    // read is what the index says already.
    if (changedMeanwhile) save();
    return true;
}

void CaptureHistoryManager::openLoadedVault() {
    // Before the first scan: a relocation cut short is finished or rolled
    // back, so the scan does not adopt moved files as new captures.
    const auto unfinished = CaptureRelocationQueue::recoverInterrupted(m_layout, m_list.records(), [this] {
        save();
        flush();
    });
    // Finished now, unless the user has chosen another folder since.
    if (unfinished && QDir::cleanPath(unfinished->to) == QDir::cleanPath(m_settings.saveDirectory())) {
        logg(LogArea::history, QStringLiteral("relocation cut short — finishing it"));
        tellWhenResumedRelocationEnds(unfinished->mode == RelocateMode::copy);
        m_relocations->saveDirectoryChanged(unfinished->from, unfinished->to, unfinished->mode);
    }
    // The index may be older than the folders (or gone): adopt what they hold.
    syncWithFileSystem();
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
    waiting.swap(m_whenLoaded);
    for (auto &[context, then] : waiting)
        if (context) then();
}

void CaptureHistoryManager::whenLoaded(QObject *context, std::function<void()> then) {
    if (m_loaded.load()) {
        then();
        return;
    }
    m_whenLoaded.emplace_back(context, std::move(then));
}

void CaptureHistoryManager::waitForLoad() {
    if (adoptLoadedRecords()) openLoadedVault();
}

// Nobody asked for the relocation finished at start-up (the preferences
// report only the ones they start), so its end is a notice of its own.
void CaptureHistoryManager::tellWhenResumedRelocationEnds(bool copied) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        connect(m_relocations.get(), &CaptureRelocationQueue::finished, this,
                [this, connection, copied](int relocated, int failed) {
                    QObject::disconnect(*connection);
                    if (!m_notifier) return;
                    if (failed > 0) {
                        m_notifier->send(QStringLiteral("Some captures stayed behind"),
                                         CaptureRelocationTexts::stayedBehindText(failed, copied), false, false);
                    } else if (relocated > 0) {
                        m_notifier->send(QStringLiteral("Save folder change finished"),
                                         CaptureRelocationTexts::relocatedText(relocated, copied) +
                                             QStringLiteral(" The change was cut short last time."),
                                         false, false);
                    }
                });
}

CaptureHistoryManager::~CaptureHistoryManager() {
    forgetShared(this);
    // Captures added while the index was read are saved with its records.
    adoptLoadedRecords(false);
    // Files a relocation already moved are followed before the last save;
    // relocations not yet started leave everything where it is.
    m_relocations->dropWaiting();
    m_folderSync->stop();
    m_folderSync.reset();
    m_relocations.reset();
    m_thumbnails.reset();
    m_index.reset();  // finishes the queued write while `this` is whole
}

// Every change of the list: observers hear of it, then the index is saved.
void CaptureHistoryManager::changed(bool thumbnails) {
    if (thumbnails) Q_EMIT thumbnailsInvalidated();
    Q_EMIT recordsChanged();
    save();
}

void CaptureHistoryManager::insert(CaptureHistoryRecord record, const QList<QRect> &ownWindows) {
    // The same form the index is read in: one record per file.
    record.filePath = VaultFileScope::normalized(record.filePath);
    // Always later on the main thread, even when called there: callers rely
    // on getting the record back before the list changes.
    QMetaObject::invokeMethod(
        this,
        [this, record = std::move(record), ownWindows]() {
            m_list.putFirst(record);
            m_removal.prune();
            changed(false);
            m_text.recognizeNew(record, ownWindows);
            // A take's length and size as its file has them.
            if (record.kind == CaptureHistoryKind::video) m_videoFacts.refresh(record.id);
        },
        Qt::QueuedConnection);
}

void CaptureHistoryManager::finishEditSaves() {
    if (!m_editSaves.finish())
        logg(LogArea::history, QStringLiteral("an edited capture's save is still running — going on without it"));
}

void CaptureHistoryManager::finishPendingWrites() {
    m_writer.finishPending();
    m_edits.stopAnswering();
    finishEditSaves();
    // Quitting before the index was read: its records join the list first,
    // so what follows is saved with them (a relocation cut short and the
    // folder scan wait for the next start).
    adoptLoadedRecords(false);
    // The inserts and the records of saved edits are posted to this object;
    // with no event loop left to run them, they run here.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

bool CaptureHistoryManager::deleteRecord(const CaptureHistoryRecord &record) {
    finishEditSaves();
    const std::optional<CaptureHistoryRecord> current = m_list.record(record.id);
    const bool removed = m_removal.deleteRecord(record);
    if (removed && current && !m_loaded.load() && !m_list.record(record.id)) m_droppedWhileLoading.push_back(*current);
    return removed;
}

int CaptureHistoryManager::clear() {
    // Everything, the records still being read included.
    waitForLoad();
    finishEditSaves();
    return m_removal.clear();
}

bool CaptureHistoryManager::clearInBackground(std::function<void(int done, int total)> progress,
                                              std::function<void(int stayed)> completion) {
    if (!m_loaded.load()) {
        if (m_clearWaitsForLoad) return false;
        m_clearWaitsForLoad = true;
        whenLoaded(this, [this, progress = std::move(progress), completion = std::move(completion)]() mutable {
            m_clearWaitsForLoad = false;
            clearInBackground(std::move(progress), std::move(completion));
        });
        return true;
    }
    finishEditSaves();
    return m_removal.clearInBackground(std::move(progress), std::move(completion), this);
}

std::vector<CaptureHistoryRecord> CaptureHistoryManager::capturesLiving(const QString &folder) {
    // The answer counts every capture: asked while the index is read (at
    // start), it waits for the read.
    waitForLoad();
    return CaptureHistoryRelocation::capturesLiving(records(), folder);
}

void CaptureHistoryManager::saveDirectoryChanged(const QString &from, const QString &to, RelocateMode mode) {
    if (!m_loaded.load()) {
        whenLoaded(this, [this, from, to, mode] { saveDirectoryChanged(from, to, mode); });
        return;
    }
    finishEditSaves();
    m_relocations->saveDirectoryChanged(from, to, mode);
}

void CaptureHistoryManager::syncWithFileSystem() {
    // Before the index is read, every file would look new: the scan runs
    // once it is read.
    if (m_loaded.load()) m_folderSync->request();
}

void CaptureHistoryManager::prune() {
    m_removal.prune();
    Q_EMIT recordsChanged();
}

CaptureFolderScanner::Request CaptureHistoryManager::scanRequest() const {
    CaptureFolderScanner::Request request;
    request.knownPaths.reserve(records().size());
    for (const CaptureHistoryRecord &r : records()) request.knownPaths.push_back(r.filePath);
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
        std::vector<CaptureHistoryRecord> merged = CaptureFolderSync::merge(records(), std::move(found), &adopted);
        if (adopted > 0) {
            m_list.replace(std::move(merged));
            m_removal.prune();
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

void CaptureHistoryManager::setSharingServices(ClipboardWriter *clipboard, SnipUploader *uploader) {
    m_sharing.reset();
    if (clipboard && uploader)
        m_sharing = std::make_unique<CaptureHistorySharing>(*this, *clipboard, *uploader, m_notifier);
}

void CaptureHistoryManager::uploadImage(const CaptureHistoryRecord &record, const QString &apiKey,
                                        std::function<void(SnipUploadResult)> completion) {
    if (m_sharing) {
        m_sharing->uploadImage(record, apiKey, std::move(completion));
        return;
    }
    if (completion) {
        completion(SnipUploadResult::failure({QStringLiteral("SnipUploader"), UnavailableSnipUploader::kErrorCode,
                                              QStringLiteral("Uploads aren't available in this session.")}));
    }
}
