#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>

class CaptureEditSaves;
class CaptureRecordList;
class QObject;
struct EditorEdits;

// The changes callers make to a listed record: its link after an upload, the
// title and caption the user typed, a new length after a trim, and an image
// edited in the editor (with its edits kept beside it). A record whose names
// the service should know is handed to the metadata hook. Main thread only.
class CaptureRecordEdits {
public:
    using RecordHook = std::function<void(const CaptureHistoryRecord &)>;

    CaptureRecordEdits(CaptureRecordList &list, CaptureEditSaves &saves) : m_list(list), m_saves(saves) {}

    // Called when a record's names should reach the service; optional.
    void setMetadataSyncHook(RecordHook hook) { m_syncMetadata = std::move(hook); }
    // Hands the record to the hook when it bears a name of its own.
    void pushMetadataIfNamed(const QUuid &id) const;

    void markUploaded(const QString &filePath, const QString &remoteURL);
    void markUploaded(const QUuid &recordID, const QString &remoteURL);
    // An empty title keeps the old one; an empty caption removes it.
    void updateDetails(const QUuid &recordID, const QString &title, const std::optional<QString> &caption);
    void applyTrim(const QUuid &recordID, int64_t newDuration);
    // True once the original is kept, the flattened image and the edits are
    // written and the change announced; false (logged) otherwise.
    // Waits for the saves asked for before (saves of a record land in order).
    bool saveEdits(const EditorEdits &edits, const QImage &flattened, const QUuid &recordID);
    // The same save with its file work on the vault's worker: `done` gets the
    // answer on `context`'s (main) thread once the files are on disk and the
    // record follows them. Not run when `context` went meanwhile.
    void saveEditsInBackground(const EditorEdits &edits, const QImage &flattened, const QUuid &recordID,
                               QObject *context, std::function<void(bool stored)> done);
    // For quitting: saves that finish from now on still update their record,
    // but their callers are not answered (nothing is left to act on it).
    void stopAnswering() { m_answering = false; }

private:
    // The record follows the files a save wrote, unless a save asked for
    // later already updated it. What the caller is told.
    bool apply(const QUuid &recordID, quint64 sequence, const std::optional<CaptureHistoryRecord> &saved,
               bool editsWritten);

    CaptureRecordList &m_list;
    CaptureEditSaves &m_saves;
    RecordHook m_syncMetadata;
    // Saves are numbered as they are asked for; per record, the number of
    // the save the record last took its values from.
    quint64 m_saveSequence = 0;
    QHash<QUuid, quint64> m_appliedSave;
    bool m_answering = true;
};
