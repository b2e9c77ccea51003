#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "capture/vault/VaultLayout.h"
#include "editor/model/EditorEdits.h"

#include <QImage>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class SerialQueue;

// The file work of saving an edited capture (keeping the original, encoding
// and writing the flattened PNG, encoding and writing the edits), run one
// save after another on a worker of its own so saves of one capture reach
// the disk in the order they were asked for. Every job works on copies (the
// layout, the record, the image, the edits), never on its owner's state.
class CaptureEditSaves {
public:
    struct Outcome {
        // The record as the files now are; none when nothing was saved.
        std::optional<CaptureHistoryRecord> record;
        bool editsWritten = false;
    };
    // Runs on the worker just before a save writes anything (tests).
    using WriteHook = std::function<void()>;

    explicit CaptureEditSaves(const VaultLayout &layout);
    // Waits for the saves under way, at most kFinishBound: a disk that hangs
    // must not hang the quit for ever (the writes are atomic, so a save cut
    // off leaves the previous files).
    ~CaptureEditSaves();

    CaptureEditSaves(const CaptureEditSaves &) = delete;
    CaptureEditSaves &operator=(const CaptureEditSaves &) = delete;

    static constexpr std::chrono::milliseconds kFinishBound{20000};

    void setWriteHook(WriteHook hook) { m_hook = std::move(hook); }

    // Queues the save; `done` gets its outcome on the worker.
    void saveInBackground(const CaptureHistoryRecord &record, const EditorEdits &edits, const QImage &flattened,
                          std::function<void(Outcome)> done);
    // Saves after every save queued before, and waits for it.
    Outcome save(const CaptureHistoryRecord &record, const EditorEdits &edits, const QImage &flattened);
    // Waits until every queued save has run, at most `bound`; false when
    // some still run.
    bool finish(std::chrono::milliseconds bound = kFinishBound);

private:
    std::function<Outcome()> job(const CaptureHistoryRecord &record, const EditorEdits &edits,
                                 const QImage &flattened) const;

    VaultLayout m_layout;
    WriteHook m_hook;
    // Shared with its jobs' bookkeeping so a save cut off at the bound never
    // touches a counter that is gone.
    struct Pending {
        std::mutex mutex;
        std::condition_variable idle;
        int count = 0;
    };
    std::shared_ptr<Pending> m_pending = std::make_shared<Pending>();
    std::unique_ptr<SerialQueue> m_queue;
};
