#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Jobs run one after another, in FIFO order, on a worker thread of the
// queue's own. The worker is started by the first job and ends after a
// quiet spell without jobs (the next job starts another), so an idle
// application holds no thread per queue. State a job leaves in
// thread-local storage lasts only as long as one worker. A worker's start
// never waits for one of our library loads (LibraryLoadGate): asked while
// one runs, the queue takes its jobs at once and the worker starts when the
// load is done. The destructor finishes every job already submitted before
// it returns, so an owner that holds its queue by value never outlives work
// that touches it.
class SerialQueue {
public:
    enum class Priority { normal, background };
    // How long a worker waits for the next job before it ends.
    static constexpr std::chrono::milliseconds kIdleEnd{10000};

    // A `background` queue's workers run at a lowered priority (see
    // lowerCurrentThreadPriority()): long work that must yield to the
    // interface.
    explicit SerialQueue(QString label, Priority priority = Priority::normal,
                         std::chrono::milliseconds idleEnd = kIdleEnd);
    ~SerialQueue();

    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    const QString &label() const { return m_label; }

    // Queues a job; returns at once.
    void async(std::function<void()> job);

    // Runs a job on the worker and waits for it (and everything before it).
    void sync(const std::function<void()> &job);

    // Waits until every job submitted so far has run.
    void drain();

    bool isCurrentThread() const;
    // Whether a worker thread is running now (tests, diagnostics).
    bool hasWorker() const;

private:
    void run();
    // Starts a worker when none runs; the one that ended, if any, is handed
    // back to be joined outside the lock. Called with m_mutex held. While
    // one of our library loads runs, the start is handed to the loading
    // thread (LibraryLoadGate) and this returns at once.
    std::thread startWorkerLocked();
    // Makes the worker thread; the one it replaces goes to m_ended.
    void makeWorkerLocked();

    QString m_label;
    Priority m_priority;
    std::chrono::milliseconds m_idleEnd;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    // A worker runs (it may be waiting for a job); false once it decided to end.
    bool m_running = false;
    // A job is being run right now.
    bool m_busy = false;
    std::thread m_thread;
    // A worker that ended, replaced by a new one, waiting to be joined.
    std::thread m_ended;
    // The worker's start waits for the loading thread.
    bool m_startHandedOver = false;
    std::condition_variable m_startMade;
    std::atomic<std::thread::id> m_workerId{};
};
