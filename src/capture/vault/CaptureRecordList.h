#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

// The vault's list of captures, newest first, and the one way its changes are
// announced. The parts of the store that change records share it; each change
// ends with changed(), which the store turns into its signals and an index
// save. Main thread only.
class CaptureRecordList {
public:
    using Records = std::vector<CaptureHistoryRecord>;
    // Runs after every change; `thumbnails` when capture files changed too.
    using ChangeHook = std::function<void(bool thumbnails)>;

    explicit CaptureRecordList(ChangeHook changed) : m_changed(std::move(changed)) {}

    const Records &records() const { return m_records; }
    Records &records() { return m_records; }
    void replace(Records records) { m_records = std::move(records); }

    // A copy of the record with `id`; nullopt when it is not listed.
    std::optional<CaptureHistoryRecord> record(const QUuid &id) const;
    // The listed record with `id` (to change in place), or null.
    CaptureHistoryRecord *find(const QUuid &id);
    // The listed record of the file at exactly `filePath`, or null.
    CaptureHistoryRecord *findFile(const QString &filePath);
    // Puts `record` first, in place of any record of the same file however
    // its path is spelt ("Saves//x.png").
    void putFirst(CaptureHistoryRecord record);
    // Drops the record with `id`; false when it was not listed.
    bool remove(const QUuid &id);

    // Announces a change made through records() or find().
    void changed(bool thumbnails) const {
        if (m_changed) m_changed(thumbnails);
    }

private:
    Records m_records;
    ChangeHook m_changed;
};
