/*
 * Changes listed records one at a time: each method looks its record up by id in the shared list,
 * sets fields in place and announces the change through changed(). Names and links then go to the
 * metadata hook. Image edits take a longer path: CaptureEditSaves writes the files and gives back
 * an outcome, and apply() copies its path and size onto the record. Saves are numbered when asked
 * for, so an outcome that arrives late cannot overwrite a newer one.
 */
#include "capture/vault/CaptureRecordEdits.h"

#include "capture/vault/CaptureEditSaves.h"
#include "capture/vault/CaptureRecordList.h"
#include "support/AppLog.h"
#include "support/JsonAdapters.h"

#include <QObject>
#include <QPointer>

void CaptureRecordEdits::pushMetadataIfNamed(const QUuid &id) const {
    const std::optional<CaptureHistoryRecord> current = m_list.record(id);
    if (!current || !m_syncMetadata) return;
    // Generic titles and titles of nothing but spaces are held back, so the hook only gets a
    // record with a name of its own.
    if (!current->hasGenericTitle() && !current->title.trimmed().isEmpty()) m_syncMetadata(*current);
}

void CaptureRecordEdits::markUploaded(const QString &filePath, const QString &remoteURL) {
    if (const CaptureHistoryRecord *record = m_list.findFile(filePath)) markUploaded(record->id, remoteURL);
}

void CaptureRecordEdits::markUploaded(const QUuid &recordID, const QString &remoteURL) {
    CaptureHistoryRecord *record = m_list.find(recordID);
    if (!record) return;
    record->remoteURL = remoteURL;
    // False because only the record changed, not the capture's file.
    m_list.changed(false);
    // Comes after the link is set: the record is read from the list again, so the hook's copy
    // carries the new link.
    pushMetadataIfNamed(recordID);
}

void CaptureRecordEdits::updateDetails(const QUuid &recordID, const QString &title,
                                       const std::optional<QString> &caption) {
    CaptureHistoryRecord *record = m_list.find(recordID);
    if (!record) return;
    const QString newTitle = title.trimmed();
    // A title such as "   " trims to nothing and leaves both the old title and its titleIsAuto
    // flag alone.
    if (!newTitle.isEmpty()) {
        record->title = newTitle;
        record->titleIsAuto = false;
    }
    // Three cases: nullopt leaves the caption as it is, blank text removes it, other text replaces
    // it. Removing it also clears captionIsAuto.
    if (caption) {
        const QString newCaption = caption->trimmed();
        record->caption = newCaption.isEmpty() ? std::nullopt : std::optional<QString>(newCaption);
        record->captionIsAuto = false;
    }
    // Copied before the announcement, since code behind changed() may alter the list and leave
    // `record` pointing nowhere.
    const CaptureHistoryRecord updated = *record;
    m_list.changed(false);
    if (m_syncMetadata) m_syncMetadata(updated);
}

void CaptureRecordEdits::applyTrim(const QUuid &recordID, int64_t newDuration) {
    CaptureHistoryRecord *record = m_list.find(recordID);
    if (!record) return;
    record->duration = newDuration;
    // True because a trim changes the capture's file as well as its record.
    m_list.changed(true);
}

bool CaptureRecordEdits::saveEdits(const EditorEdits &edits, const QImage &flattened, const QUuid &recordID) {
    const CaptureHistoryRecord *record = m_list.find(recordID);
    if (!record) {
        logg(LogArea::history, "saveEdits: no record " + JsonAdapters::uuidString(recordID).left(8));
        return false;
    }
    const quint64 sequence = ++m_saveSequence;
    const CaptureEditSaves::Outcome outcome = m_saves.save(*record, edits, flattened);
    return apply(recordID, sequence, outcome.record, outcome.editsWritten);
}

void CaptureRecordEdits::saveEditsInBackground(const EditorEdits &edits, const QImage &flattened, const QUuid &recordID,
                                               QObject *context, std::function<void(bool stored)> done) {
    const CaptureHistoryRecord *record = m_list.find(recordID);
    if (!record) {
        logg(LogArea::history, "saveEdits: no record " + JsonAdapters::uuidString(recordID).left(8));
        // Queued even though the answer is known, so `done` runs after this function has returned,
        // just as it does for a real save.
        QMetaObject::invokeMethod(
            context, [done = std::move(done)] { done(false); }, Qt::QueuedConnection);
        return;
    }
    // Numbered here, not on completion. If background save 4 is followed by a blocking save 5,
    // then 5 is applied first, and the queued outcome of 4 finds 5 > 4 in apply() and leaves the
    // record alone.
    const quint64 sequence = ++m_saveSequence;
    QPointer<QObject> guard(context);
    m_saves.saveInBackground(
        *record, edits, flattened,
        [this, guard, recordID, sequence, done = std::move(done)](CaptureEditSaves::Outcome outcome) {
            if (!guard) return;
            // The list belongs to the main thread, so the outcome is carried to the context's
            // thread before apply() touches a record.
            QMetaObject::invokeMethod(
                guard.data(),
                [this, recordID, sequence, done, outcome = std::move(outcome)] {
                    // Applied before m_answering is looked at: while quitting, the record must
                    // still follow the files on disk.
                    const bool stored = apply(recordID, sequence, outcome.record, outcome.editsWritten);
                    if (m_answering) done(stored);
                },
                Qt::QueuedConnection);
        });
}

bool CaptureRecordEdits::apply(const QUuid &recordID, quint64 sequence,
                               const std::optional<CaptureHistoryRecord> &saved, bool editsWritten) {
    if (!saved) return false;
    CaptureHistoryRecord *record = m_list.find(recordID);
    // The record may have gone (removed) or a later save may have set it;
    // the files are as this save left them or newer either way.
    if (!record || m_appliedSave.value(recordID) > sequence) return editsWritten;
    // Numbers start at 1 and value() gives 0 for a record without an entry, so a record's first
    // save passes the check above.
    m_appliedSave.insert(recordID, sequence);
    // The flattened image did replace the file: the record follows it even
    // when the edits themselves could not be kept. Only what the save
    // changed is taken: names or a link set meanwhile stay.
    record->originalPath = saved->originalPath;
    record->width = saved->width;
    record->height = saved->height;
    m_list.changed(true);
    return editsWritten;
}
