#pragma once

#include "capture/vault/CaptureHistoryIndexWriter.h"
#include "capture/vault/CaptureHistoryRecord.h"
#include "editor/model/EditorEdits.h"
#include "support/AppPaths.h"
#include "support/SerialQueue.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SettingsModel;
class UserNotifier;

// The Capture Vault: owns the list of captures (newest first), the vault's
// folders under the support folder ("CaptureHistory" with "Media",
// "Original", "Edits") and the index "history.json". The list changes only
// on the main thread and every change is followed by a save; saves are
// written by one background writer (see CaptureHistoryIndexWriter).
//
// Captures are removed only by moving them to the Trash. Only captures
// inside Media are ever removed without an explicit request.
class CaptureHistoryManager : public QObject {
    Q_OBJECT

public:
    enum class RelocateMode { move, copy, leave };

    // What reopening a capture for editing gives: the image (its device
    // pixel ratio set so its point width is right), its exact size in
    // points, and the saved edits when there are readable ones.
    struct Editable {
        QImage image;
        QSizeF pointSize;
        std::optional<EditorEdits> edits;
    };

    // Hooks to later services. Each is optional; without it the step is skipped.
    // The capture source's current title (application / window), if known.
    using SourceTitleProvider = std::function<std::optional<QString>()>;
    using RecordHook = std::function<void(const CaptureHistoryRecord &)>;

    // `supportDir` holds the vault folder; `notifier` may be null.
    CaptureHistoryManager(SettingsModel &settings, UserNotifier *notifier,
                          const QString &supportDir = AppPaths::supportDir(), QObject *parent = nullptr);
    ~CaptureHistoryManager() override;  // waits for the pending index write

    // The process-wide instance, installed by main() (and by tests).
    static CaptureHistoryManager &shared();
    static bool hasShared();
    static void setShared(CaptureHistoryManager *manager);

    const std::vector<CaptureHistoryRecord> &records() const { return m_records; }
    std::optional<CaptureHistoryRecord> record(const QUuid &id) const;

    QString rootDirectory() const { return m_root; }
    QString mediaDirectory() const { return m_root + "/Media"; }
    QString originalsDirectory() const { return m_root + "/Original"; }
    QString editsDirectory() const { return m_root + "/Edits"; }
    QString indexPath() const { return m_root + "/history.json"; }
    // The vault's own sidecar locations of a record (named by its id).
    QString originalPathFor(const QUuid &id) const;
    QString editsPathFor(const QUuid &id) const;

    void setSourceTitleProvider(SourceTitleProvider provider) { m_sourceTitle = std::move(provider); }
    // Called after an insert for a record without recognized text while text
    // recognition is on.
    void setTextRecognitionHook(RecordHook hook) { m_recognizeText = std::move(hook); }
    // Called when a record's names should reach the service.
    void setMetadataSyncHook(RecordHook hook) { m_syncMetadata = std::move(hook); }
    // Called to rescan the folders (after a save-folder change).
    void setFolderSyncHook(std::function<void()> hook) { m_syncFolders = std::move(hook); }
    // The clock for capture times, file names and retention (tests).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Writes a new still capture (to the save folder when automatic saving is
    // on, else to Media; to Media when the save folder cannot be written)
    // and queues its record. nullopt, with a notice to the user, when no file
    // could be written.
    std::optional<CaptureHistoryRecord> recordScreenshot(const QImage &image, bool isScrollSnip);
    // The same, with the PNG encoded on a worker thread so a tall Scroll Snip
    // (seconds of compression) never stalls the main thread. `completion` runs
    // later on the main thread with the record, or nullopt as above; it does
    // not run when the store is destroyed first.
    void recordScreenshotInBackground(const QImage &image, bool isScrollSnip,
                                      std::function<void(std::optional<CaptureHistoryRecord>)> completion);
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
    void ensureDirectories() const;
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
    std::optional<QString> fileSizeString(const CaptureHistoryRecord &record) const;
    int64_t totalDiskUsageBytes() const;
    void applyTrim(const QUuid &recordID, int64_t newDuration);

    // Saved edits.
    void saveEdits(const EditorEdits &edits, const QImage &flattened, const QUuid &recordID);
    std::optional<Editable> editable(const CaptureHistoryRecord &record) const;
    void deleteSidecars(const CaptureHistoryRecord &record);

    // Relocation after the user changed the save folder.
    std::vector<CaptureHistoryRecord> capturesLiving(const QString &folder) const;
    void saveDirectoryChanged(const QString &from, const QString &to, RelocateMode mode);

    // Index writes finished and failed so far (tests, benchmark).
    int indexWriteCount() const { return m_writer->writeCount(); }

Q_SIGNALS:
    void recordsChanged();
    // Any capture file may have changed: cached thumbnails are stale.
    void thumbnailsInvalidated();

private:
    std::optional<CaptureHistoryRecord> recordEncodedScreenshot(const std::optional<QByteArray> &png,
                                                                const QSizeF &points, bool isScrollSnip,
                                                                const QDateTime &createdAt);
    enum class Preserve { none, moveAside, copyAside };

    void load();
    bool prepareIndexWrite();
    void executePrune();
    void setRecords(std::vector<CaptureHistoryRecord> records);
    std::vector<CaptureHistoryRecord>::iterator find(const QUuid &id);
    void pushMetadataIfNamed(const QUuid &id);
    void sendTrashFailureNotice(int count);
    QDateTime now() const;

    SettingsModel &m_settings;
    UserNotifier *m_notifier = nullptr;
    QString m_root;
    std::vector<CaptureHistoryRecord> m_records;
    SourceTitleProvider m_sourceTitle;
    RecordHook m_recognizeText;
    RecordHook m_syncMetadata;
    std::function<void()> m_syncFolders;
    std::function<QDateTime()> m_clock;
    // Written at load, then read and cleared only by the writer's worker.
    Preserve m_preserve = Preserve::none;
    std::unique_ptr<CaptureHistoryIndexWriter> m_writer;
    // PNG encoding for recordScreenshotInBackground; last, so it finishes its
    // jobs before anything else of the store goes away.
    SerialQueue m_encoder{QStringLiteral("com.quibra.capturehistory.encode")};
};
