#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QImage>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>

class CaptureHistorySavedEdits;
class CaptureRecordList;
struct EditorEdits;

// The changes callers make to a listed record: its link after an upload, the
// title and caption the user typed, a new length after a trim, and an image
// edited in the editor (with its edits kept beside it). A record whose names
// the service should know is handed to the metadata hook. Main thread only.
class CaptureRecordEdits {
public:
    using RecordHook = std::function<void(const CaptureHistoryRecord &)>;

    CaptureRecordEdits(CaptureRecordList &list, CaptureHistorySavedEdits &savedEdits)
        : m_list(list), m_savedEdits(savedEdits) {}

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
    bool saveEdits(const EditorEdits &edits, const QImage &flattened, const QUuid &recordID);

private:
    CaptureRecordList &m_list;
    CaptureHistorySavedEdits &m_savedEdits;
    RecordHook m_syncMetadata;
};
