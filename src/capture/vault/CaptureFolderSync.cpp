/*
 * Runs folder scans and relocations one at a time on a serial queue and brings results back to the
 * context's thread through queued calls. request() leads to start(), whose job scans, then posts
 * back to adopt the finds and begin a follow-up scan if one was asked for. m_running and m_pending
 * change only on the context's thread and need no lock; m_finished is filled on the queue and
 * guarded by its mutex.
 */
#include "capture/vault/CaptureFolderSync.h"

#include "capture/vault/CaptureAdoption.h"

#include <QSet>
#include <QThread>

#include <algorithm>

CaptureFolderSync::CaptureFolderSync(QObject *context, Host host) : m_context(context), m_host(std::move(host)) {}

CaptureFolderSync::~CaptureFolderSync() {
    stop();
}

void CaptureFolderSync::stop() {
    // Set before drain(), so that a running scan ends between files instead of holding up the
    // wait. It is never cleared: request() starts nothing from here on.
    m_cancel->store(true);
    m_queue.drain();
    deliverRelocations();
}

void CaptureFolderSync::request() {
    if (QThread::currentThread() != m_context->thread()) {
        QMetaObject::invokeMethod(
            m_context, [this] { request(); }, Qt::QueuedConnection);
        return;
    }
    if (m_cancel->load()) return;
    if (m_running) {
        m_pending = true;
        return;
    }
    start();
}

void CaptureFolderSync::start() {
    m_running = true;
    // The host is asked anew for each scan, so a follow-up scan works from the state at its start,
    // not at the time it was requested.
    CaptureFolderScanner::Request request = m_host.request();
    request.cancel = m_cancel;
    m_queue.async([this, request = std::move(request), hook = m_scanHook] {
        if (hook) hook();
        std::vector<CaptureHistoryRecord> found = CaptureFolderScanner::scan(request);
        const int known = static_cast<int>(request.knownPaths.size());
        QMetaObject::invokeMethod(
            m_context,
            [this, found = std::move(found), known]() mutable {
                m_running = false;
                // A cancelled scan may have stopped halfway, so its finds are dropped.
                if (m_cancel->load()) return;
                m_host.adopt(std::move(found), known);
                if (m_pending) {
                    m_pending = false;
                    start();
                }
            },
            Qt::QueuedConnection);
    });
}

void CaptureFolderSync::relocate(std::vector<CaptureRelocator::Item> items, const QString &folder,
                                 CaptureRelocator::Mode mode, QSet<QString> reserved, const QString &journalPath,
                                 RelocationDone done) {
    m_queue.async([this, items = std::move(items), folder, mode, reserved = std::move(reserved), done = std::move(done),
                   copy = m_copy, journalPath]() mutable {
        // Stopping leaves the rest where it is; what moved is reported.
        const auto journal = [&journalPath](const CaptureMoveJournal::Journal &j) {
            return CaptureMoveJournal::write(journalPath, j);
        };
        std::vector<CaptureRelocator::Outcome> outcomes = CaptureRelocator(copy).relocateAll(
            items, folder, mode, reserved, [this] { return m_cancel->load(); }, journal);
        {
            // Outcomes wait in m_finished rather than inside the queued call, so stop() can
            // deliver them without waiting for the event loop.
            std::lock_guard lock(m_finishedMutex);
            m_finished.push_back({std::move(outcomes), std::move(done)});
        }
        QMetaObject::invokeMethod(
            m_context, [this] { deliverRelocations(); }, Qt::QueuedConnection);
    });
}

void CaptureFolderSync::deliverRelocations() {
    std::vector<FinishedRelocation> finished;
    {
        std::lock_guard lock(m_finishedMutex);
        // Swapping under the lock hands over each relocation once: if two finish before the first
        // queued call, that call delivers both and the second finds none. `done` runs unlocked, so
        // it does not block the queue from adding results.
        finished.swap(m_finished);
    }
    for (FinishedRelocation &relocation : finished) relocation.done(relocation.outcomes);
}

std::vector<CaptureHistoryRecord> CaptureFolderSync::merge(const std::vector<CaptureHistoryRecord> &current,
                                                           std::vector<CaptureHistoryRecord> found, int *adopted) {
    // The list may have changed during the scan (a capture recorded, a
    // relocation applied): a file it names now is not adopted again.
    QSet<QString> listed;
    listed.reserve(static_cast<qsizetype>(current.size()));
    for (const CaptureHistoryRecord &r : current) listed.insert(CaptureAdoption::comparablePath(r.filePath));
    // Found records are compared with the current list only, not with each other.
    std::erase_if(found, [&](const CaptureHistoryRecord &r) {
        return listed.contains(CaptureAdoption::comparablePath(r.filePath));
    });
    *adopted = static_cast<int>(found.size());
    if (found.empty()) return current;
    std::vector<CaptureHistoryRecord> merged = current;
    merged.insert(merged.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    // Stable, so on equal times listed records stay ahead of found ones: listed 10:00 and 8:00
    // with found 10:00 and 9:00 give listed 10:00, found 10:00, 9:00, 8:00.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const auto &a, const auto &b) { return a.createdAt > b.createdAt; });
    return merged;
}
