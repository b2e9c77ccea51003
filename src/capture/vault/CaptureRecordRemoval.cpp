/*
 * Takes captures out of the vault by moving the file first and letting the outcome decide about
 * the record. Deleting one, clearing and retention share moveToTrash(); clearing in the background
 * leaves the moves to CaptureHistoryClearing instead. Where a record goes, its edit sidecars are
 * deleted too; where the move fails, both stay. Both ways of clearing end in finishClear(), which
 * announces the change and reports failures once.
 */
#include "capture/vault/CaptureRecordRemoval.h"

#include "capture/vault/CaptureHistoryRetention.h"
#include "capture/vault/CaptureHistorySavedEdits.h"
#include "capture/vault/CaptureRecordList.h"
#include "capture/vault/VaultFileScope.h"
#include "capture/vault/VaultSettings.h"
#include "core/UserNotifier.h"
#include "support/AppPaths.h"

#include <QFileInfo>

#include <algorithm>

bool CaptureRecordRemoval::isManaged(const CaptureHistoryRecord &record) const {
    return AppPaths::isInside(record.filePath, m_c.layout.mediaDirectory());
}

CaptureHistoryClearing::TrashOutcome CaptureRecordRemoval::moveToTrash(const CaptureHistoryRecord &record) const {
    // The save folder is read from the settings on each call, so a changed folder counts from the
    // next move on.
    return CaptureHistoryClearing::trashFile(record.filePath, m_c.layout, m_c.settings.saveDirectory());
}

int CaptureRecordRemoval::countLeftInPlace() const {
    const QString saveFolder = m_c.settings.saveDirectory();
    return int(std::count_if(m_c.list.records().begin(), m_c.list.records().end(), [&](const CaptureHistoryRecord &r) {
        // Asks only for the verdict on the path; no file is moved by counting.
        return VaultFileScope::checkTrash(r.filePath, m_c.layout, saveFolder) == VaultFileScope::TrashCheck::refused;
    }));
}

void CaptureRecordRemoval::prune() {
    const CaptureHistoryRetention::Policy policy{m_c.settings.historyRetentionDays(), m_c.settings.historyMaxItems()};
    CaptureHistoryRetention::Steps steps;
    steps.isManaged = [this](const CaptureHistoryRecord &r) { return isManaged(r); };
    // Retention only ever removes captures whose files went.
    steps.moveToTrash = [this](const CaptureHistoryRecord &r) { return moveToTrash(r).fileGone(); };
    steps.removed = [this](const CaptureHistoryRecord &r) { m_c.savedEdits.deleteSidecars(r); };
    // The steps above leave the list alone while retention reads it; its result replaces the list
    // in one go afterwards.
    m_c.list.replace(CaptureHistoryRetention::prune(m_c.list.records(), policy, m_c.now(), steps));
}

QString CaptureRecordRemoval::trashFailureBody(int count, const CaptureHistoryClearing::Failure &first) {
    // For three failures with a denied permission, the first at /a/x.png: "3 captures stayed in
    // the Vault. Check the file permissions of /a/x.png (and 2 more) and try again."
    QString body = QString::number(count) + (count == 1 ? " capture" : " captures") + " stayed in the Vault.";
    const QString others = count > 1 ? QStringLiteral(" (and %1 more)").arg(count - 1) : QString();
    // The first failure alone picks the advice, even when the others failed for another reason.
    if (first.permissionDenied) {
        body += " Check the file permissions of " + first.path + others + " and try again.";
    } else {
        body += " The Trash could not take " + first.path + others + ".";
    }
    return body;
}

void CaptureRecordRemoval::sendTrashFailureNotice(int count, const CaptureHistoryClearing::Failure &first) const {
    if (!m_c.notifier) return;
    m_c.notifier->send(QStringLiteral("Couldn't Move to Trash"), trashFailureBody(count, first),
                       m_c.settings.notificationSoundsEnabled(), true);
}

void CaptureRecordRemoval::sendLeftInPlaceNotice(const CaptureHistoryRecord &record) const {
    if (!m_c.notifier) return;
    m_c.notifier->send(QStringLiteral("Removed from Vault"),
                       QFileInfo(record.filePath).fileName() + QStringLiteral(" stays in its folder."), false, false);
}

bool CaptureRecordRemoval::deleteRecord(const CaptureHistoryRecord &record) {
    // The caller's copy may be stale: the file may have been relocated, or
    // the record replaced by a newer one of the same file or removed. Only
    // the vault's current record says which file is this capture's; a record
    // that is no longer listed owns no file here, so nothing is touched.
    const std::optional<CaptureHistoryRecord> current = m_c.list.record(record.id);
    // True although nothing was done: the capture is already out of the vault, which is what the
    // caller asked for.
    if (!current) return true;
    const CaptureHistoryClearing::TrashOutcome outcome = moveToTrash(*current);
    if (!outcome.recordGoes()) {
        // Returns before the list or the sidecars are touched, so a failed capture stays whole and
        // can be deleted again later.
        sendTrashFailureNotice(1, {current->filePath, outcome.permissionDenied});
        return false;
    }
    // `current` is a copy, so its paths can still be used for the sidecars and the notice once the
    // listed record is erased.
    m_c.list.remove(current->id);
    m_c.savedEdits.deleteSidecars(*current);
    m_c.list.changed(true);
    // Told only in this case, as the user would otherwise expect the file to be in the Trash.
    if (outcome.kind == CaptureHistoryClearing::TrashOutcome::Kind::leftInPlace) sendLeftInPlaceNotice(*current);
    return true;
}

int CaptureRecordRemoval::clear() {
    std::vector<CaptureHistoryRecord> stayed;
    QList<CaptureHistoryClearing::Failure> failures;
    // The list is not changed while it is walked; records that stay are gathered in their order
    // and swapped in after the loop.
    for (const CaptureHistoryRecord &r : m_c.list.records()) {
        const CaptureHistoryClearing::TrashOutcome outcome = moveToTrash(r);
        if (outcome.recordGoes()) {
            m_c.savedEdits.deleteSidecars(r);
        } else {
            stayed.push_back(r);
            // Grows in step with `stayed`, so the number of failures is also the number of records
            // kept.
            failures.append({r.filePath, outcome.permissionDenied});
        }
    }
    m_c.list.replace(std::move(stayed));
    return finishClear(failures);
}

int CaptureRecordRemoval::finishClear(const QList<CaptureHistoryClearing::Failure> &failures) {
    m_c.list.changed(true);
    // One notice covers all failures and names the first, rather than one notice for each file.
    if (!failures.isEmpty()) sendTrashFailureNotice(int(failures.size()), failures.first());
    return int(failures.size());
}

bool CaptureRecordRemoval::clearInBackground(std::function<void(int, int)> progress,
                                             std::function<void(int)> completion, QObject *context) {
    CaptureHistoryClearing::Job job;
    // A copy of the list as it is now: the job works through these records while the list itself
    // may go on changing.
    job.records = m_c.list.records();
    job.saveFolder = m_c.settings.saveDirectory();
    job.removed = [this](const CaptureHistoryRecord &r) { m_c.savedEdits.deleteSidecars(r); };
    job.progress = std::move(progress);
    job.finished = [this, completion = std::move(completion)](const QSet<QUuid> &removed,
                                                              const QList<CaptureHistoryClearing::Failure> &failures) {
        // Captures added while the files moved were not part of the request.
        std::erase_if(m_c.list.records(), [&](const CaptureHistoryRecord &r) { return removed.contains(r.id); });
        // With 10 records at the start, 8 removed, 2 failed and 1 added meanwhile, the list keeps
        // 3, but `stayed` is 2 because it counts failures only.
        const int stayed = finishClear(failures);
        if (completion) completion(stayed);
    };
    return m_clearing.start(std::move(job), context);
}
