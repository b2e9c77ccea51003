/*
 * Looks up and rearranges the vector of records with plain linear searches. Nothing here announces
 * a change: callers finish their edits and then call changed() themselves.
 */
#include "capture/vault/CaptureRecordList.h"

#include "capture/vault/CaptureAdoption.h"

#include <algorithm>

std::optional<CaptureHistoryRecord> CaptureRecordList::record(const QUuid &id) const {
    const auto it = std::find_if(m_records.begin(), m_records.end(), [&](const auto &r) { return r.id == id; });
    if (it == m_records.end()) return std::nullopt;
    return *it;
}

// The pointer leads into the vector, so it holds only until records are next inserted, erased or
// replaced.
CaptureHistoryRecord *CaptureRecordList::find(const QUuid &id) {
    const auto it = std::find_if(m_records.begin(), m_records.end(), [&](const auto &r) { return r.id == id; });
    return it == m_records.end() ? nullptr : &*it;
}

CaptureHistoryRecord *CaptureRecordList::findFile(const QString &filePath) {
    const auto it =
        std::find_if(m_records.begin(), m_records.end(), [&](const auto &r) { return r.filePath == filePath; });
    return it == m_records.end() ? nullptr : &*it;
}

bool CaptureRecordList::remove(const QUuid &id) {
    return std::erase_if(m_records, [&](const auto &r) { return r.id == id; }) > 0;
}

void CaptureRecordList::putFirst(CaptureHistoryRecord record) {
    // Taken before the record is moved into the list. Both sides are compared in this form,
    // whereas findFile() wants the exact spelling.
    const QString path = CaptureAdoption::comparablePath(record.filePath);
    std::erase_if(m_records, [&](const auto &r) { return CaptureAdoption::comparablePath(r.filePath) == path; });
    m_records.insert(m_records.begin(), std::move(record));
}
