#include "capture/vault/CaptureRecordEdits.h"

#include "capture/vault/CaptureHistorySavedEdits.h"
#include "capture/vault/CaptureRecordList.h"
#include "support/AppLog.h"
#include "support/JsonAdapters.h"

void CaptureRecordEdits::pushMetadataIfNamed(const QUuid &id) const {
    const std::optional<CaptureHistoryRecord> current = m_list.record(id);
    if (!current || !m_syncMetadata) return;
    if (!current->hasGenericTitle() && !current->title.trimmed().isEmpty()) m_syncMetadata(*current);
}

void CaptureRecordEdits::markUploaded(const QString &filePath, const QString &remoteURL) {
    if (const CaptureHistoryRecord *record = m_list.findFile(filePath)) markUploaded(record->id, remoteURL);
}

void CaptureRecordEdits::markUploaded(const QUuid &recordID, const QString &remoteURL) {
    CaptureHistoryRecord *record = m_list.find(recordID);
    if (!record) return;
    record->remoteURL = remoteURL;
    m_list.changed(false);
    pushMetadataIfNamed(recordID);
}

void CaptureRecordEdits::updateDetails(const QUuid &recordID, const QString &title,
                                       const std::optional<QString> &caption) {
    CaptureHistoryRecord *record = m_list.find(recordID);
    if (!record) return;
    const QString newTitle = title.trimmed();
    if (!newTitle.isEmpty()) {
        record->title = newTitle;
        record->titleIsAuto = false;
    }
    if (caption) {
        const QString newCaption = caption->trimmed();
        record->caption = newCaption.isEmpty() ? std::nullopt : std::optional<QString>(newCaption);
        record->captionIsAuto = false;
    }
    const CaptureHistoryRecord updated = *record;
    m_list.changed(false);
    if (m_syncMetadata) m_syncMetadata(updated);
}

void CaptureRecordEdits::applyTrim(const QUuid &recordID, int64_t newDuration) {
    CaptureHistoryRecord *record = m_list.find(recordID);
    if (!record) return;
    record->duration = newDuration;
    m_list.changed(true);
}

bool CaptureRecordEdits::saveEdits(const EditorEdits &edits, const QImage &flattened, const QUuid &recordID) {
    CaptureHistoryRecord *record = m_list.find(recordID);
    if (!record) {
        logg(LogArea::history, "saveEdits: no record " + JsonAdapters::uuidString(recordID).left(8));
        return false;
    }
    bool editsWritten = false;
    const std::optional<CaptureHistoryRecord> saved = m_savedEdits.save(*record, edits, flattened, &editsWritten);
    if (!saved) return false;
    // The flattened image did replace the file: the record follows it even
    // when the edits themselves could not be kept.
    *record = *saved;
    m_list.changed(true);
    return editsWritten;
}
