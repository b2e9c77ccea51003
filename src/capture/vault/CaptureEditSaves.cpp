/*
 * Runs each save as a self-contained job on one serial queue. saveInBackground() counts its job in
 * m_pending, which finish() waits on; save() runs the same kind of job but blocks until it is
 * done. The destructor gives up the queue only when finish() reaches its bound.
 */
#include "capture/vault/CaptureEditSaves.h"

#include "capture/vault/CaptureHistorySavedEdits.h"
#include "support/AppLog.h"
#include "support/SerialQueue.h"

CaptureEditSaves::CaptureEditSaves(const VaultLayout &layout)
    : m_layout(layout), m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.quibra.capturehistory.edits"))) {}

CaptureEditSaves::~CaptureEditSaves() {
    if (finish()) return;
    // The queue's destructor would wait for the hung write without end: it
    // is left to the process's exit instead. Its jobs hold only copies.
    logg(LogArea::history, QStringLiteral("an edited capture's save did not finish in time — not waited for"));
    (void)m_queue.release();
}

std::function<CaptureEditSaves::Outcome()> CaptureEditSaves::job(const CaptureHistoryRecord &record,
                                                                 const EditorEdits &edits,
                                                                 const QImage &flattened) const {
    // No `this` is captured, so a job can outlive its owner. The hook is copied now: setting
    // another one later does not change jobs already queued.
    return [layout = m_layout, hook = m_hook, record, edits, flattened] {
        if (hook) hook();
        Outcome outcome;
        outcome.record = CaptureHistorySavedEdits(layout).save(record, edits, flattened, &outcome.editsWritten);
        return outcome;
    };
}

void CaptureEditSaves::saveInBackground(const CaptureHistoryRecord &record, const EditorEdits &edits,
                                        const QImage &flattened, std::function<void(Outcome)> done) {
    {
        const std::lock_guard lock(m_pending->mutex);
        // Counted before the job is queued; otherwise finish() could see 0 while a save is still
        // to run.
        ++m_pending->count;
    }
    m_queue->async([work = job(record, edits, flattened), done = std::move(done), pending = m_pending] {
        // The count falls only after `done` returns, so a true finish() means the callbacks have
        // run too. A `done` that called finish() would wait out the whole bound, as its own save
        // still counts.
        done(work());
        const std::lock_guard lock(pending->mutex);
        if (--pending->count == 0) pending->idle.notify_all();
    });
}

CaptureEditSaves::Outcome CaptureEditSaves::save(const CaptureHistoryRecord &record, const EditorEdits &edits,
                                                 const QImage &flattened) {
    Outcome outcome;
    m_queue->sync([&outcome, work = job(record, edits, flattened)] { outcome = work(); });
    return outcome;
}

bool CaptureEditSaves::finish(std::chrono::milliseconds bound) {
    std::unique_lock lock(m_pending->mutex);
    return m_pending->idle.wait_for(lock, bound, [this] { return m_pending->count == 0; });
}
