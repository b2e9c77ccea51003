#pragma once

#include <QFuture>

#include <cstddef>
#include <functional>
#include <memory>

class QThreadPool;

// A loop over the indexes 0..count-1 run by several jobs of a thread pool,
// each taking the next index not yet begun. The jobs are queued through
// WorkerPool::start, so their threads are never started behind one of our
// library loads; and a thread that waits for the loop runs the indexes left
// itself and drops the jobs not started yet (still handed to a loading
// thread), so waiting never waits for a load either.
class ParallelLoop {
public:
    // None: finished.
    ParallelLoop() = default;

    // Runs `body(i)` for every index on up to `jobs` jobs of `pool` (a
    // LocalThreadPool, or one never deleted); returns at once. With no job,
    // the thread that waits for it runs every index.
    static ParallelLoop start(QThreadPool *pool, int jobs, size_t count, std::function<void(size_t)> body);

    // Indexes not begun are skipped; those under way finish.
    void cancel();
    // Returns once every index is done or skipped, helping on this thread.
    void waitForFinished();
    bool isRunning() const;
    // Finishes with the loop (for a QFutureWatcher).
    QFuture<void> future() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
