#pragma once

#include "capture/vault/CaptureHistoryIndexWriter.h"
#include "capture/vault/CaptureHistoryRecord.h"
#include "capture/vault/VaultLayout.h"

#include <functional>
#include <future>
#include <memory>
#include <vector>

// The vault's index on disk: reads "history.json" once, on the background
// writer's worker (a large vault's index takes a good part of a second to
// read), and writes snapshots of the record list through that writer. An
// index that could not be read completely is kept under another name before
// the first write, so a save never destroys records that are still on disk.
// The owner saves nothing before the records read are in its list: a
// snapshot without them would replace the index.
class CaptureHistoryIndexStore {
public:
    // An index larger than this is not read (and is set aside): thousands of
    // records with long recognised texts stay far below it.
    static constexpr qint64 kMaxIndexBytes = qint64(512) << 20;

    explicit CaptureHistoryIndexStore(const VaultLayout &layout);
    ~CaptureHistoryIndexStore();  // waits for the load and the pending write

    // Reads the index on the worker; `loaded` runs there once it is read.
    // Once only, before any save.
    void loadInBackground(std::function<void()> loaded);
    // Waits until the load has run (quitting, tests, benchmarks).
    void waitForLoad() { m_loadFinished.wait(); }
    // The records read from the index, once the load has run; empty when
    // there is none.
    std::vector<CaptureHistoryRecord> takeLoadedRecords() {
        waitForLoad();
        return std::move(m_loaded);
    }
    // Runs on the worker just before the index is read (tests: to hold a
    // load under way). Set before the store is made.
    static void setBeforeLoadHook(std::function<void()> hook);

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
    // Written by the load on the worker; read on the owner's thread once
    // m_loadFinished is ready.
    std::vector<CaptureHistoryRecord> m_loaded;
    std::promise<void> m_loadDone;
    std::shared_future<void> m_loadFinished = m_loadDone.get_future().share();
    // Written at load, then read and cleared, all on the writer's worker.
    Preserve m_preserve = Preserve::none;
    std::unique_ptr<CaptureHistoryIndexWriter> m_writer;
};
