#include "capture/vault/CaptureRecordRemoval.h"

#include "capture/vault/CaptureHistoryRetention.h"
#include "capture/vault/CaptureHistorySavedEdits.h"
#include "capture/vault/CaptureRecordList.h"
#include "capture/vault/VaultSettings.h"
#include "core/UserNotifier.h"
#include "support/AppPaths.h"

bool CaptureRecordRemoval::isManaged(const CaptureHistoryRecord &record) const {
    return AppPaths::isInside(record.filePath, m_c.layout.mediaDirectory());
}

bool CaptureRecordRemoval::moveToTrash(const CaptureHistoryRecord &record) const {
    return CaptureHistoryClearing::trashFile(record.filePath, m_c.layout, m_c.settings.saveDirectory());
}

void CaptureRecordRemoval::prune() {
    const CaptureHistoryRetention::Policy policy{m_c.settings.historyRetentionDays(), m_c.settings.historyMaxItems()};
    CaptureHistoryRetention::Steps steps;
    steps.isManaged = [this](const CaptureHistoryRecord &r) { return isManaged(r); };
    steps.moveToTrash = [this](const CaptureHistoryRecord &r) { return moveToTrash(r); };
    steps.removed = [this](const CaptureHistoryRecord &r) { m_c.savedEdits.deleteSidecars(r); };
    m_c.list.replace(CaptureHistoryRetention::prune(m_c.list.records(), policy, m_c.now(), steps));
}

void CaptureRecordRemoval::sendTrashFailureNotice(int count) const {
    if (!m_c.notifier) return;
    const QString body = QString::number(count) + (count == 1 ? " capture" : " captures") +
                         " stayed in the Vault. Check the file permissions and try again.";
    m_c.notifier->send(QStringLiteral("Couldn't Move to Trash"), body, m_c.settings.notificationSoundsEnabled(), true);
}

bool CaptureRecordRemoval::deleteRecord(const CaptureHistoryRecord &record) {
    // The caller's copy may be stale: the file may have been relocated, or
    // the record replaced by a newer one of the same file or removed. Only
    // the vault's current record says which file is this capture's; a record
    // that is no longer listed owns no file here, so nothing is touched.
    const std::optional<CaptureHistoryRecord> current = m_c.list.record(record.id);
    if (!current) return true;
    if (!moveToTrash(*current)) {
        sendTrashFailureNotice(1);
        return false;
    }
    m_c.list.remove(current->id);
    m_c.savedEdits.deleteSidecars(*current);
    m_c.list.changed(true);
    return true;
}

int CaptureRecordRemoval::clear() {
    std::vector<CaptureHistoryRecord> stayed;
    for (const CaptureHistoryRecord &r : m_c.list.records()) {
        if (moveToTrash(r)) {
            m_c.savedEdits.deleteSidecars(r);
        } else {
            stayed.push_back(r);
        }
    }
    m_c.list.replace(std::move(stayed));
    return finishClear();
}

int CaptureRecordRemoval::finishClear() {
    m_c.list.changed(true);
    const int count = static_cast<int>(m_c.list.records().size());
    if (count > 0) sendTrashFailureNotice(count);
    return count;
}

bool CaptureRecordRemoval::clearInBackground(std::function<void(int, int)> progress,
                                             std::function<void(int)> completion, QObject *context) {
    CaptureHistoryClearing::Job job;
    job.records = m_c.list.records();
    job.saveFolder = m_c.settings.saveDirectory();
    job.removed = [this](const CaptureHistoryRecord &r) { m_c.savedEdits.deleteSidecars(r); };
    job.progress = std::move(progress);
    job.finished = [this, completion = std::move(completion)](const QSet<QUuid> &trashed) {
        // Captures added while the files moved were not part of the request.
        std::erase_if(m_c.list.records(), [&](const CaptureHistoryRecord &r) { return trashed.contains(r.id); });
        const int stayed = finishClear();
        if (completion) completion(stayed);
    };
    return m_clearing.start(std::move(job), context);
}
