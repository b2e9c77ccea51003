#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "support/SerialQueue.h"

#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// Writes "history.json" off the main thread. Each save hands over a snapshot
// of the list (cheap: the texts are shared, not copied); one serial worker
// encodes and writes it atomically. Snapshots that arrive while a write is
// queued replace the queued one, so the file always ends at the latest list
// and a burst of changes costs one write.
class CaptureHistoryIndexWriter {
public:
    // `prepare` runs on the worker before each write (folders and rights);
    // it returns false when the write must not happen (the old file could
    // not be preserved), and is asked again at the next save.
    CaptureHistoryIndexWriter(QString indexPath, std::function<bool()> prepare);
    ~CaptureHistoryIndexWriter();  // finishes the queued write

    void submit(std::vector<CaptureHistoryRecord> snapshot);
    // Runs `job` on the writer's worker, in order with the writes.
    void run(std::function<void()> job) { m_queue.async(std::move(job)); }
    // Waits until every submitted snapshot is on disk (or failed).
    void flush();

    // Completed writes and failures, for tests and the benchmark.
    int writeCount() const;
    int failureCount() const;

private:
    void writeLatest();

    QString m_indexPath;
    std::function<bool()> m_prepare;
    mutable std::mutex m_mutex;
    std::optional<std::vector<CaptureHistoryRecord>> m_pending;
    int m_writes = 0;
    int m_failures = 0;
    // Last member: destroyed first, so its worker finishes while the rest
    // is still alive.
    SerialQueue m_queue{QStringLiteral("com.quibra.capturehistory.index")};
};
