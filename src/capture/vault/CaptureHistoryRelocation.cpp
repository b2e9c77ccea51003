/*
 * Works out which captures follow a changed save folder and, once their files have been relocated,
 * points the records at the new paths. plan only reads the records and returns the work for
 * CaptureRelocator; apply takes the same items with their outcomes and edits the records in place.
 * Records may change between the two calls, so apply finds each one again.
 */
#include "capture/vault/CaptureHistoryRelocation.h"

#include "capture/vault/CaptureAdoption.h"
#include "support/AppLog.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace CaptureHistoryRelocation {

bool sameFolder(const QString &a, const QString &b) {
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    const QString canonicalB = QFileInfo(b).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a single missing folder leads
    // to the plain text comparison below.
    if (!canonicalA.isEmpty() && !canonicalB.isEmpty()) return canonicalA == canonicalB;
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

std::vector<CaptureHistoryRecord> capturesLiving(const std::vector<CaptureHistoryRecord> &records,
                                                 const QString &folder) {
    const QString wanted = QDir::cleanPath(folder);
    std::vector<CaptureHistoryRecord> living;
    for (const CaptureHistoryRecord &r : records) {
        // Compared as cleaned text: "/caps/" matches "/caps/a.png" but not "/caps/old/a.png".
        if (QDir::cleanPath(QFileInfo(r.filePath).absolutePath()) == wanted) living.push_back(r);
    }
    return living;
}

Plan plan(const std::vector<CaptureHistoryRecord> &records, const QString &from, const QString &to, Mode mode) {
    Plan plan;
    if (mode == Mode::leave || sameFolder(from, to)) return plan;
    plan.attempted = true;
    plan.mode = mode == Mode::move ? CaptureRelocator::Mode::move : CaptureRelocator::Mode::copy;
    // Taken from all records, not just those being relocated, and in comparablePath form, so
    // lookups must use that form too.
    for (const CaptureHistoryRecord &r : records) plan.reserved.insert(CaptureAdoption::comparablePath(r.filePath));
    for (const CaptureHistoryRecord &r : capturesLiving(records, from)) plan.items.push_back({r.id, r.filePath});
    return plan;
}

Applied apply(std::vector<CaptureHistoryRecord> &records, const std::vector<CaptureRelocator::Item> &items,
              const std::vector<CaptureRelocator::Outcome> &outcomes) {
    QHash<QUuid, QString> relocatedFrom;
    for (const CaptureRelocator::Item &item : items) relocatedFrom.insert(item.id, item.path);
    QHash<QUuid, size_t> position;
    position.reserve(qsizetype(records.size()));
    for (size_t i = 0; i < records.size(); ++i) position.insert(records[i].id, i);
    Applied applied;
    for (const CaptureRelocator::Outcome &outcome : outcomes) {
        if (!outcome.ok) {
            ++applied.failed;
            logg(LogArea::history, "relocate failed — " + safeLogDescription("POSIX", outcome.errorCode));
            continue;
        }
        // Counts relocated files, including those whose record is skipped below; `changed` alone
        // tells whether the list was edited.
        ++applied.relocated;
        const auto found = position.constFind(outcome.id);
        if (found == position.constEnd()) continue;
        CaptureHistoryRecord &record = records[*found];
        // The record was pointed at another file in the meantime, and that newer path wins.
        if (record.filePath != relocatedFrom.value(outcome.id)) continue;
        record.filePath = outcome.destination;
        applied.changed = true;
    }
    return applied;
}

}  // namespace CaptureHistoryRelocation
