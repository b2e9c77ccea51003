#pragma once

#include "capture/vault/CaptureFolderScanner.h"
#include "capture/vault/CaptureHistoryRecord.h"
#include "capture/vault/CaptureRelocator.h"
#include "support/SerialQueue.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The vault's file work that can block: folder scans for captures no record
// names, and the moves and copies of a relocation. Both run on one serial
// queue, "com.quibra.capturehistory.sync", so a scan never sees a relocation
// half done; their results come back on the owner's (main) thread, where
// the owner changes its list.
//
// A sync asked for while one runs is not dropped: one more runs after it
// (requests in between collapse into that one), so a new save folder is
// always scanned.
class CaptureFolderSync {
public:
    struct Host {
        // What to scan, taken on the main thread when a scan starts.
        std::function<CaptureFolderScanner::Request()> request;
        // The scan's new records, on the main thread, with the number of
        // paths that were known when it started.
        std::function<void(std::vector<CaptureHistoryRecord> found, int known)> adopt;
    };
    using RelocationDone = std::function<void(const std::vector<CaptureRelocator::Outcome> &)>;

    // `context` is the main-thread object results are delivered through.
    CaptureFolderSync(QObject *context, Host host);
    // Stops scans between files and waits for the queue; see stop().
    ~CaptureFolderSync();

    // Starts a scan now, or after the running one. Any thread.
    void request();
    bool isSyncing() const { return m_running; }

    // Moves or copies the items' files into `folder` on the queue, after
    // any scan already queued, journalled at `journalPath`; `done` runs on
    // the main thread. The journal stays for the owner to remove once the
    // records follow on disk.
    void relocate(std::vector<CaptureRelocator::Item> items, const QString &folder, CaptureRelocator::Mode mode,
                  QSet<QString> reserved, const QString &journalPath, RelocationDone done);
    // The copy step relocations use (tests put in one that fails midway).
    void setCopyStep(CaptureRelocator::CopyStep copy) { m_copy = std::move(copy); }
    // Run on the queue before each scan (tests hold a scan under way there).
    // Set before the first scan starts.
    void setScanHook(std::function<void()> hook) { m_scanHook = std::move(hook); }

    // For the owner's teardown: ends scans early, waits for the file work
    // under way, and hands over relocations that finished but were not yet
    // delivered (their files have moved: the records must follow before the
    // last save). Items not yet started stay where they are.
    void stop();

    // The current list followed by the found records whose paths it does
    // not name (compared as clean absolute paths), newest first; the number
    // adopted in *adopted.
    static std::vector<CaptureHistoryRecord> merge(const std::vector<CaptureHistoryRecord> &current,
                                                   std::vector<CaptureHistoryRecord> found, int *adopted);

private:
    struct FinishedRelocation {
        std::vector<CaptureRelocator::Outcome> outcomes;
        RelocationDone done;
    };

    void start();
    void deliverRelocations();

    QObject *m_context;
    Host m_host;
    bool m_running = false;
    bool m_pending = false;
    std::shared_ptr<std::atomic_bool> m_cancel = std::make_shared<std::atomic_bool>(false);
    CaptureRelocator::CopyStep m_copy;
    std::function<void()> m_scanHook;
    std::mutex m_finishedMutex;
    std::vector<FinishedRelocation> m_finished;
    // Last: its destructor finishes the jobs that use the fields above.
    SerialQueue m_queue{QStringLiteral("com.quibra.capturehistory.sync")};
};
