#pragma once

#include "support/SharedInstance.h"

#include "capture/vault/CaptureFolderSync.h"
#include "capture/vault/CaptureHistoryClearing.h"
#include "capture/vault/CaptureHistoryIndexStore.h"
#include "capture/vault/CaptureHistoryNaming.h"
#include "capture/vault/CaptureHistoryRecord.h"
#include "capture/vault/CaptureHistoryRelocation.h"
#include "capture/vault/CaptureHistorySavedEdits.h"
#include "capture/vault/CaptureHistorySharing.h"
#include "capture/vault/CaptureThumbnails.h"
#include "capture/vault/VaultLayout.h"
#include "editor/model/EditorEdits.h"
#include "support/AppPaths.h"
#include "support/SerialQueue.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class UserNotifier;
class VaultSettings;

// The Capture Vault: owns the list of captures (newest first), the vault's
// folders under the support folder (see VaultLayout) and the index
// "history.json". The list changes only on the main thread and every change is
// followed by a save; saves are written by one background writer (see
// CaptureHistoryIndexStore). Retention, relocation and saved edits are parts of
// their own; this class keeps the list and the operations callers use.
//
// Captures are removed only by moving them to the Trash. Only captures
// inside Media are ever removed without an explicit request.
class CaptureHistoryManager : public QObject, public LentShared<CaptureHistoryManager> {
    Q_OBJECT

public:
    using RelocateMode = CaptureHistoryRelocation::Mode;
    using Editable = CaptureHistorySavedEdits::Editable;

    // Hooks to later services. Each is optional; without it the step is skipped.
    using RecordHook = std::function<void(const CaptureHistoryRecord &)>;

    // `supportDir` holds the vault folder; `notifier` may be null.
    CaptureHistoryManager(const VaultSettings &settings, UserNotifier *notifier,
                          const QString &supportDir = AppPaths::supportDir(), QObject *parent = nullptr);
    // Ends a running scan early, waits for relocation work under way (its
    // records follow) and for the pending index write.
    ~CaptureHistoryManager() override;

    const std::vector<CaptureHistoryRecord> &records() const { return m_records; }
    std::optional<CaptureHistoryRecord> record(const QUuid &id) const;

    const VaultLayout &layout() const { return m_layout; }
    QString rootDirectory() const { return m_layout.rootDirectory(); }
    QString mediaDirectory() const { return m_layout.mediaDirectory(); }
    QString originalsDirectory() const { return m_layout.originalsDirectory(); }
    QString editsDirectory() const { return m_layout.editsDirectory(); }
    QString indexPath() const { return m_layout.indexPath(); }
    // The vault's own sidecar locations of a record (named by its id).
    QString originalPathFor(const QUuid &id) const { return m_layout.originalPathFor(id); }
    QString editsPathFor(const QUuid &id) const { return m_layout.editsPathFor(id); }

    // What captures are read and named with (tests hand in fakes).
    void setTextRecognitionBackends(TextRecognitionBackends backends) { m_naming.setBackends(std::move(backends)); }
    const CaptureHistoryNaming &naming() const { return m_naming; }
    // Called when a record's names should reach the service.
    void setMetadataSyncHook(RecordHook hook) { m_syncMetadata = std::move(hook); }
    // The clock for capture times, file names and retention (tests).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Writes a new still capture (to the save folder when automatic saving is
    // on, else to Media; to Media when the save folder cannot be written)
    // and queues its record. nullopt, with a notice to the user, when no file
    // could be written. `sourceTitle` is the title of the capture's own
    // source snapshot (CaptureSource::Snapshot::title()); without one the
    // record bears its kind's generic title.
    std::optional<CaptureHistoryRecord> recordScreenshot(const QImage &image, bool isScrollSnip,
                                                         const std::optional<QString> &sourceTitle = std::nullopt);
    // The same, with the PNG encoded on a worker thread so a tall Scroll Snip
    // (seconds of compression) never stalls the main thread. `completion` runs
    // later on the main thread with the record, or nullopt as above; it does
    // not run when the store is destroyed first.
    void recordScreenshotInBackground(const QImage &image, bool isScrollSnip,
                                      std::function<void(std::optional<CaptureHistoryRecord>)> completion,
                                      const std::optional<QString> &sourceTitle = std::nullopt);
    // Adds a record built elsewhere, later on the main thread: it replaces a
    // record of the same file, goes first, retention runs, the index is saved.
    void insert(CaptureHistoryRecord record);
    // Queues a write of the index.
    void save();
    // Waits until every queued index write has finished.
    void flush();
    // Applies retention (age and count of captures in Media).
    void prune();

    // The capture's image with its recorded point size; nullopt for
    // recordings and unreadable files.
    std::optional<QImage> image(const CaptureHistoryRecord &record) const;

    static QString captureFileName(bool isScrollSnip, const QDateTime &now);
    static std::optional<double> dpiProperties(const QImage &image, int pixelWidth);
    static std::optional<QSize> imagePixelSize(const QString &path);
    void ensureDirectories() const { m_layout.ensureDirectories(); }
    // True when the file is in the Trash or no longer exists.
    bool moveBackingFileToTrash(const CaptureHistoryRecord &record);
    // True when the record's file lies inside Media (by path components).
    bool isManaged(const CaptureHistoryRecord &record) const;

    // Record operations.
    void markUploaded(const QString &filePath, const QString &remoteURL);
    void markUploaded(const QUuid &recordID, const QString &remoteURL);
    void updateDetails(const QUuid &recordID, const QString &title, const std::optional<QString> &caption);
    // Removes the record after moving its file to the Trash; false (and a
    // notice) when the move failed.
    bool deleteRecord(const CaptureHistoryRecord &record);
    // Removes every record whose file went to the Trash; gives how many stayed.
    int clear();
    // clear() for large vaults: the files move on a worker, `progress(done,
    // total)` now and then, then the records that went are removed (captures
    // added meanwhile stay) and `completion(stayed)` runs, all on the main
    // thread. False, doing nothing, while one runs.
    bool clearInBackground(std::function<void(int done, int total)> progress,
                           std::function<void(int stayed)> completion);
    bool isClearing() const { return m_clearing->isRunning(); }
    std::optional<QString> fileSizeString(const CaptureHistoryRecord &record) const;
    int64_t totalDiskUsageBytes() const;
    // The same for a list of paths taken on the main thread; any thread.
    static int64_t totalDiskUsageBytes(const QStringList &paths);
    void applyTrim(const QUuid &recordID, int64_t newDuration);
    // Copy and upload of a record (see CaptureHistorySharing). Until the
    // clipboard and the uploader are set, copy does nothing and an upload
    // fails with the reason.
    void setSharingServices(ClipboardWriter *clipboard, SnipUploader *uploader);
    void copy(const CaptureHistoryRecord &record);
    void uploadImage(const CaptureHistoryRecord &record, const QString &apiKey,
                     std::function<void(SnipUploadResult)> completion);
    // Copy Text: the record's recognized text to the clipboard, recognizing it
    // first (whatever the setting) when it never was; a notice either way.
    void copyText(const CaptureHistoryRecord &record);

    // Text recognition and naming. Queues a pass for every record without
    // recognized text (also done by itself when the setting is switched on).
    void backfillTextRecognition();

    // Saved edits.
    // True once the original is kept, the flattened image and the edits are
    // written and the index save is queued; false (logged) otherwise.
    bool saveEdits(const EditorEdits &edits, const QImage &flattened, const QUuid &recordID);
    std::optional<Editable> editable(const CaptureHistoryRecord &record) const;
    void deleteSidecars(const CaptureHistoryRecord &record);

    // Relocation after the user changed the save folder. The files move on
    // the sync queue; the records follow on the main thread, then
    // relocationFinished() and a folder synchronisation.
    std::vector<CaptureHistoryRecord> capturesLiving(const QString &folder) const;
    void saveDirectoryChanged(const QString &from, const QString &to, RelocateMode mode);
    // The copy step of relocations across file systems (tests).
    void setRelocationCopyStep(CaptureRelocator::CopyStep copy) { m_folderSync->setCopyStep(std::move(copy)); }

    // Folder synchronisation: adopts the capture files in Media and the save
    // folder that no record names (saved outside the app, recordings placed
    // there, an index lost). Runs when the store opens and after every
    // relocation; any thread; returns at once. Asked for while one runs, it
    // runs once more afterwards.
    void syncWithFileSystem();
    bool isSyncing() const { return m_folderSync->isSyncing(); }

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
    std::optional<CaptureHistoryRecord> recordEncodedScreenshot(const std::optional<QByteArray> &png,
                                                                const QSizeF &points, bool isScrollSnip,
                                                                const QDateTime &createdAt,
                                                                const std::optional<QString> &sourceTitle);
    std::optional<QString> writeCaptureFile(const QByteArray &png, const QUuid &id, bool isScrollSnip,
                                            const QDateTime &createdAt, bool *inUserFolder);
    void executePrune();
    std::vector<CaptureHistoryRecord>::iterator find(const QUuid &id);
    void pushMetadataIfNamed(const QUuid &id);
    void applyRecognizedText(const QUuid &id, const CaptureHistoryNaming::Recognition &result);
    void applyRefinedNaming(const TitleGenerator::Naming &naming, const QUuid &id);
    void putOnPasteboard(const QString &text);
    void textRecognitionSettingChanged();
    void sendTrashFailureNotice(int count);
    int finishClear();
    void changed(bool thumbnails);
    void startRelocation(const QString &from, const QString &to, RelocateMode mode);
    // At start: finishes or rolls back a relocation a crash cut short.
    void recoverInterruptedRelocation();
    void finishRelocation(const std::vector<CaptureRelocator::Item> &items,
                          const std::vector<CaptureRelocator::Outcome> &outcomes);
    CaptureFolderScanner::Request scanRequest() const;
    void adoptScanned(std::vector<CaptureHistoryRecord> found, int known);
    QDateTime now() const;

    const VaultSettings &m_settings;
    UserNotifier *m_notifier = nullptr;
    VaultLayout m_layout;
    CaptureHistorySavedEdits m_savedEdits{m_layout};
    std::vector<CaptureHistoryRecord> m_records;
    RecordHook m_syncMetadata;
    std::function<QDateTime()> m_clock;
    struct WaitingRelocation {
        QString from;
        QString to;
        RelocateMode mode;
    };
    bool m_relocating = false;
    std::deque<WaitingRelocation> m_waitingRelocations;
    std::unique_ptr<CaptureHistoryIndexStore> m_index;
    std::unique_ptr<CaptureHistorySharing> m_sharing;
    std::unique_ptr<CaptureThumbnails> m_thumbnails;
    std::unique_ptr<CaptureHistoryClearing> m_clearing;
    std::unique_ptr<CaptureFolderSync> m_folderSync;
    CaptureHistoryNaming m_naming;
    // PNG encoding for recordScreenshotInBackground; last, so it finishes its
    // jobs before anything else of the store goes away.
    SerialQueue m_encoder{QStringLiteral("com.quibra.capturehistory.encode")};
};
