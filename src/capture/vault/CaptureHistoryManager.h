#pragma once

#include "support/SharedInstance.h"

#include "capture/vault/CaptureEditSaves.h"
#include "capture/vault/CaptureFileFacts.h"
#include "capture/vault/CaptureFolderSync.h"
#include "capture/vault/CaptureHistoryIndexStore.h"
#include "capture/vault/CaptureHistoryNaming.h"
#include "capture/vault/CaptureHistoryRecord.h"
#include "capture/vault/CaptureHistoryRelocation.h"
#include "capture/vault/CaptureHistorySavedEdits.h"
#include "capture/vault/CaptureHistorySharing.h"
#include "capture/vault/CaptureHistoryText.h"
#include "capture/vault/CaptureRecordEdits.h"
#include "capture/vault/CaptureRecordList.h"
#include "capture/vault/CaptureRecordRemoval.h"
#include "capture/vault/CaptureRelocationQueue.h"
#include "capture/vault/CaptureVideoFacts.h"
#include "capture/vault/CaptureScreenshotWriter.h"
#include "capture/vault/CaptureThumbnails.h"
#include "capture/vault/VaultLayout.h"
#include "editor/model/EditorEdits.h"
#include "support/AppPaths.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class UserNotifier;
class VaultSettings;

// The Capture Vault: one object for callers over the vault's parts. It owns
// the list of captures (newest first, CaptureRecordList), the vault's folders
// under the support folder (VaultLayout) and the index "history.json"
// (CaptureHistoryIndexStore), and wires the parts that work on them: new
// captures (CaptureScreenshotWriter), record changes (CaptureRecordEdits),
// removal and retention (CaptureRecordRemoval), relocation
// (CaptureRelocationQueue), folder synchronisation (CaptureFolderSync), text
// and names (CaptureHistoryText), sharing and thumbnails. The list changes
// only on the main thread and every change is announced by recordsChanged()
// and followed by a save on the index's background writer.
//
// The index is read on that writer's worker, so the store opens at once
// however large the vault: until the read ends, the list holds only the
// captures added meanwhile. Then its records join them (a capture added
// meanwhile goes first, in place of a read record of the same file; one
// deleted meanwhile stays deleted), recordsChanged() is emitted, and the
// work that needs every record runs: a relocation cut short, the folder
// scan, and what waited with whenLoaded() (opening the vault window, a
// relocation or a clearing asked meanwhile). Nothing is saved to the index
// before its records are in the list.
//
// Captures are removed only by moving them to the Trash. Only captures
// inside Media are ever removed without an explicit request.
class CaptureHistoryManager : public QObject, public LentShared<CaptureHistoryManager> {
    Q_OBJECT

public:
    using RelocateMode = CaptureHistoryRelocation::Mode;
    using Editable = CaptureHistorySavedEdits::Editable;
    using RecordHook = CaptureRecordEdits::RecordHook;

    // `supportDir` holds the vault folder; `notifier` may be null.
    CaptureHistoryManager(const VaultSettings &settings, UserNotifier *notifier,
                          const QString &supportDir = AppPaths::supportDir(), QObject *parent = nullptr);
    // Ends a running scan early, waits for relocation work under way (its
    // records follow) and for the pending index write; records added while
    // the index was read are saved with its records.
    ~CaptureHistoryManager() override;

    // Whether the index's records are in the list.
    bool isLoaded() const { return m_loaded.load(); }
    // Runs `then` on the main thread once the index's records are in the
    // list: at once when they are, dropped when `context` goes first.
    void whenLoaded(QObject *context, std::function<void()> then);
    // Waits on this thread for the index's read and takes its records in
    // (tests, benchmarks, and the rare callers that need every record now).
    void waitForLoad();

    const std::vector<CaptureHistoryRecord> &records() const { return m_list.records(); }
    std::optional<CaptureHistoryRecord> record(const QUuid &id) const { return m_list.record(id); }

    const VaultLayout &layout() const { return m_layout; }
    QString rootDirectory() const { return m_layout.rootDirectory(); }
    QString mediaDirectory() const { return m_layout.mediaDirectory(); }
    QString originalsDirectory() const { return m_layout.originalsDirectory(); }
    QString editsDirectory() const { return m_layout.editsDirectory(); }
    QString indexPath() const { return m_layout.indexPath(); }
    QString originalPathFor(const QUuid &id) const { return m_layout.originalPathFor(id); }
    QString editsPathFor(const QUuid &id) const { return m_layout.editsPathFor(id); }
    void ensureDirectories() const { m_layout.ensureDirectories(); }

    // What captures are read and named with (tests hand in fakes).
    void setTextRecognitionBackends(TextRecognitionBackends backends) {
        m_text.naming().setBackends(std::move(backends));
    }
    const CaptureHistoryNaming &naming() const { return m_text.naming(); }
    void setMetadataSyncHook(RecordHook hook) { m_edits.setMetadataSyncHook(std::move(hook)); }
    // Run on the sync worker before each folder scan (tests hold one there);
    // set before the vault's index has been read.
    void setFolderScanHook(std::function<void()> hook) { m_folderSync->setScanHook(std::move(hook)); }
    // The clock for capture times, file names and retention (tests).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // New still captures (see CaptureScreenshotWriter). `sourceTitle` is the
    // title of the capture's own source snapshot.
    std::optional<CaptureHistoryRecord> recordScreenshot(const QImage &image, bool isScrollSnip,
                                                         const std::optional<QString> &sourceTitle = std::nullopt) {
        return m_writer.write(image, isScrollSnip, sourceTitle);
    }
    // `ownWindows`: where our own windows were in the picture (its pixels),
    // left out of the text that names it.
    void recordScreenshotInBackground(const QImage &image, bool isScrollSnip,
                                      std::function<void(std::optional<CaptureHistoryRecord>)> completion,
                                      const std::optional<QString> &sourceTitle = std::nullopt,
                                      const QList<QRect> &ownWindows = {}, const QByteArray &desktopPng = {}) {
        m_writer.writeInBackground(image, isScrollSnip, std::move(completion), sourceTitle, ownWindows, desktopPng);
    }
    // See CaptureScreenshotWriter::prepareFileAhead.
    std::shared_ptr<CaptureScreenshotWriter::FileAhead> prepareFileAhead(bool isScrollSnip) {
        return m_writer.prepareFileAhead(isScrollSnip);
    }
    // For quitting, after the event loop ended: waits for the background
    // captures and the saves of edited captures under way (bounded) and
    // lists their records (and any other insert still posted), so the
    // following flush() saves them. Their completions do not run.
    void finishPendingWrites();
    // Runs on the writer's worker just after each background file write (tests).
    void setScreenshotWriteHook(CaptureScreenshotWriter::FileWriteHook hook) {
        m_writer.setAfterFileWrite(std::move(hook));
    }
    // Adds a record built elsewhere, later on the main thread: it replaces a
    // record of the same file, goes first, retention runs, the index is saved.
    // `ownWindows`: see recordScreenshotInBackground.
    void insert(CaptureHistoryRecord record, const QList<QRect> &ownWindows = {});
    // Queues a write of the index; waits until every queued write finished.
    void save() {
        if (m_loaded.load()) m_index->save(m_list.records());
    }
    void flush() { m_index->flush(); }
    // Applies retention (age and count of captures in Media).
    void prune();

    // File facts (see CaptureFileFacts).
    std::optional<QImage> image(const CaptureHistoryRecord &record) const { return CaptureFileFacts::image(record); }
    std::optional<QString> fileSizeString(const CaptureHistoryRecord &record) const {
        return CaptureFileFacts::sizeString(record.filePath);
    }
    int64_t totalDiskUsageBytes() const { return CaptureFileFacts::totalBytes(CaptureFileFacts::paths(records())); }

    // Record changes (see CaptureRecordEdits).
    void markUploaded(const QString &filePath, const QString &remoteURL) { m_edits.markUploaded(filePath, remoteURL); }
    void markUploaded(const QUuid &recordID, const QString &remoteURL) { m_edits.markUploaded(recordID, remoteURL); }
    void updateDetails(const QUuid &recordID, const QString &title, const std::optional<QString> &caption) {
        m_edits.updateDetails(recordID, title, caption);
    }
    // The new length is shown at once; the file's own length and size
    // follow once it was read back.
    void applyTrim(const QUuid &recordID, int64_t newDuration) {
        m_edits.applyTrim(recordID, newDuration);
        m_videoFacts.refresh(recordID);
    }
    // Waits for the file work (after any save still under way).
    bool saveEdits(const EditorEdits &edits, const QImage &flattened, const QUuid &recordID) {
        return m_edits.saveEdits(edits, flattened, recordID);
    }
    // The files are written on the vault's worker, one save after another;
    // `done` gets the answer later on the main thread, once they are on disk
    // and the record follows. Not run when the vault closes first (it waits
    // for the files, see finishPendingWrites).
    void saveEditsInBackground(const EditorEdits &edits, const QImage &flattened, const QUuid &recordID,
                               std::function<void(bool stored)> done) {
        m_edits.saveEditsInBackground(edits, flattened, recordID, this, std::move(done));
    }
    // Runs on the saves' worker before a save of edits writes anything (tests).
    void setEditsWriteHook(CaptureEditSaves::WriteHook hook) { m_editSaves.setWriteHook(std::move(hook)); }
    std::optional<Editable> editable(const CaptureHistoryRecord &record) const { return m_savedEdits.editable(record); }
    void deleteSidecars(const CaptureHistoryRecord &record) { m_savedEdits.deleteSidecars(record); }

    // Removal (see CaptureRecordRemoval). clearInBackground: the files move
    // on a worker, `progress(done, total)` now and then, then the records
    // that went are removed (captures added meanwhile stay) and
    // `completion(stayed)` runs, all on the main thread. False, doing
    // nothing, while one runs.
    bool isManaged(const CaptureHistoryRecord &record) const { return m_removal.isManaged(record); }
    bool deleteRecord(const CaptureHistoryRecord &record);
    // Waits for the index's read first.
    int clear();
    // Records whose files are the user's own (outside the vault's folders and
    // the save folder): removing them leaves the files where they are.
    int countLeftInPlace() const { return m_removal.countLeftInPlace(); }
    // Asked while the index is read, it starts once the read ended.
    bool clearInBackground(std::function<void(int done, int total)> progress,
                           std::function<void(int stayed)> completion);
    bool isClearing() const { return m_removal.isClearing(); }

    // Copy and upload of a record (see CaptureHistorySharing). Until the
    // clipboard and the uploader are set, copy does nothing and an upload
    // fails with the reason.
    void setSharingServices(ClipboardWriter *clipboard, SnipUploader *uploader);
    void copy(const CaptureHistoryRecord &record) {
        if (m_sharing) m_sharing->copy(record);
    }
    void uploadImage(const CaptureHistoryRecord &record, const QString &apiKey,
                     std::function<void(SnipUploadResult)> completion);

    // Text and names (see CaptureHistoryText).
    void copyText(const CaptureHistoryRecord &record) { m_text.copyText(record); }
    void backfillTextRecognition() { m_text.backfill(); }

    // Relocation after the user changed the save folder (see
    // CaptureRelocationQueue); relocationFinished() when the records follow.
    // Asked while the index is read, waits for the read.
    std::vector<CaptureHistoryRecord> capturesLiving(const QString &folder);
    // Asked while the index is read, starts once the read ended.
    void saveDirectoryChanged(const QString &from, const QString &to, RelocateMode mode);
    // The copy step of relocations across file systems (tests).
    void setRelocationCopyStep(CaptureRelocator::CopyStep copy) { m_folderSync->setCopyStep(std::move(copy)); }

    // Folder synchronisation: adopts the capture files in Media and the save
    // folder that no record names. Runs when the store opens and after every
    // relocation; any thread; returns at once (see CaptureFolderSync).
    // Asked while the index is read, it is the scan that follows the read.
    void syncWithFileSystem();
    // Also while the index is read (a scan follows).
    bool isSyncing() const { return !m_loaded.load() || m_folderSync->isSyncing(); }
    // While a relocation's files move or wait to.
    bool isRelocating() const { return m_relocations->isRelocating(); }

    // The capture's thumbnail no larger than maxPixelSize a side; the
    // completion runs on the main thread, at once on a cache hit.
    void thumbnailAsync(const CaptureHistoryRecord &record, int maxPixelSize,
                        std::function<void(std::optional<QImage>)> completion);
    CaptureThumbnails &thumbnails() { return *m_thumbnails; }

    // Index writes finished and failed so far (tests, benchmark).
    int indexWriteCount() const { return m_index->writeCount(); }

Q_SIGNALS:
    void recordsChanged();
    // Any capture file may have changed: cached thumbnails are stale.
    void thumbnailsInvalidated();
    // A folder synchronisation finished and added `adopted` records.
    void folderSyncFinished(int adopted);
    // The file work of saveDirectoryChanged() finished and the records follow.
    void relocationFinished(int relocated, int failed);

private:
    void changed(bool thumbnails);
    // On the main thread once the index was read: its records join the
    // list; `announce`: with recordsChanged(). False when they already had.
    bool adoptLoadedRecords(bool announce = true);
    // Then the work that needs every record, and what waited for them.
    void openLoadedVault();
    // Before files move or go: no save of an edited capture still writes
    // them. Its record update still comes, on the main thread.
    void finishEditSaves();
    void tellWhenResumedRelocationEnds(bool copied);
    CaptureFolderScanner::Request scanRequest() const;
    void adoptScanned(std::vector<CaptureHistoryRecord> found, int known);
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }

    const VaultSettings &m_settings;
    UserNotifier *m_notifier = nullptr;
    VaultLayout m_layout;
    CaptureHistorySavedEdits m_savedEdits{m_layout};
    CaptureRecordList m_list{[this](bool thumbnails) { changed(thumbnails); }};
    std::function<QDateTime()> m_clock;
    std::atomic<bool> m_loaded{false};
    // Records deleted before the index's records joined the list.
    std::vector<CaptureHistoryRecord> m_droppedWhileLoading;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_whenLoaded;
    bool m_clearWaitsForLoad = false;
    std::unique_ptr<CaptureHistoryIndexStore> m_index;
    std::unique_ptr<CaptureHistorySharing> m_sharing;
    std::unique_ptr<CaptureThumbnails> m_thumbnails;
    // Before the parts that use it: it waits for its saves when it goes.
    CaptureEditSaves m_editSaves{m_layout};
    CaptureRecordEdits m_edits{m_list, m_editSaves};
    CaptureRecordRemoval m_removal{{m_list, m_layout, m_savedEdits, m_settings, m_notifier, [this] { return now(); }}};
    std::unique_ptr<CaptureFolderSync> m_folderSync;
    std::unique_ptr<CaptureRelocationQueue> m_relocations;
    CaptureHistoryText m_text{m_list, m_edits, m_settings, m_notifier};
    CaptureVideoFacts m_videoFacts{m_list, *this};
    // Last, so it finishes its encodes before anything else of the store goes away.
    CaptureScreenshotWriter m_writer{{m_layout, m_settings, m_notifier, [this] { return now(); },
                                      [this](CaptureHistoryRecord record, const QList<QRect> &ownWindows) {
                                          insert(std::move(record), ownWindows);
                                      }}};
};
