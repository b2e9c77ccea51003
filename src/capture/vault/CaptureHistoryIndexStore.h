#pragma once

#include "capture/vault/CaptureHistoryIndexWriter.h"
#include "capture/vault/CaptureHistoryRecord.h"
#include "capture/vault/VaultLayout.h"

#include <memory>
#include <vector>

// The vault's index on disk: reads "history.json" once, and writes snapshots
// of the record list through one background writer. An index that could not
// be read completely is kept under another name before the first write, so a
// save never destroys records that are still on disk.
class CaptureHistoryIndexStore {
public:
    // An index larger than this is not read (and is set aside): thousands of
    // records with long recognised texts stay far below it.
    static constexpr qint64 kMaxIndexBytes = qint64(512) << 20;

    explicit CaptureHistoryIndexStore(const VaultLayout &layout);
    ~CaptureHistoryIndexStore();  // waits for the pending write

    // The records read from the index; empty when there is none.
    std::vector<CaptureHistoryRecord> takeLoadedRecords() { return std::move(m_loaded); }

    // Queues a write of this snapshot.
    void save(const std::vector<CaptureHistoryRecord> &records);
    // Waits until every queued write has finished.
    void flush();
    int writeCount() const { return m_writer->writeCount(); }

private:
    enum class Preserve { none, moveAside, copyAside };

    void load();
    int refuseForeignRecords(std::vector<CaptureHistoryRecord> &records) const;
    bool prepareWrite();

    const VaultLayout &m_layout;
    std::vector<CaptureHistoryRecord> m_loaded;
    // Written at load, then read and cleared only by the writer's worker.
    Preserve m_preserve = Preserve::none;
    std::unique_ptr<CaptureHistoryIndexWriter> m_writer;
};
