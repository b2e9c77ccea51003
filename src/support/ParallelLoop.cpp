#include "support/ParallelLoop.h"

#include "support/WorkerPool.h"

#include <QFutureInterface>

#include <atomic>
#include <condition_variable>
#include <mutex>

struct ParallelLoop::State {
    std::function<void(size_t)> body;
    size_t count = 0;
    std::atomic<size_t> next{0};
    std::atomic<bool> cancelled{false};
    QFutureInterface<void> future;

    std::mutex mutex;
    std::condition_variable idle;
    // Jobs queued that have not begun; loops under way (jobs and waiters).
    int unstarted = 0;
    int running = 0;
    bool finished = false;

    void loop() {
        while (!cancelled.load(std::memory_order_relaxed)) {
            const size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count) return;
            body(i);
        }
    }
    // Under `mutex`. Done once no loop runs or is owed, and every index was
    // taken or the loop cancelled (with no job, the waiter does them all).
    void finishIfDone() {
        if (finished || running > 0 || unstarted > 0) return;
        if (next.load(std::memory_order_relaxed) < count && !cancelled) return;
        finished = true;
        future.reportFinished();
        idle.notify_all();
    }
    // A job as it begins: false when a waiter dropped it.
    bool claim() {
        std::lock_guard lock(mutex);
        if (unstarted == 0) return false;
        --unstarted;
        ++running;
        return true;
    }
    void leave() {
        std::lock_guard lock(mutex);
        --running;
        finishIfDone();
    }
};

ParallelLoop ParallelLoop::start(QThreadPool *pool, int jobs, size_t count, std::function<void(size_t)> body) {
    ParallelLoop made;
    made.m_state = std::make_shared<State>();
    State &state = *made.m_state;
    state.body = std::move(body);
    state.count = count;
    state.future.reportStarted();
    const int queued = count == 0 ? 0 : int(std::min<size_t>(size_t(std::max(jobs, 0)), count));
    {
        std::lock_guard lock(state.mutex);
        state.unstarted = queued;
        state.finishIfDone();
    }
    for (int j = 0; j < queued; ++j) {
        WorkerPool::start(
            [shared = made.m_state] {
                if (!shared->claim()) return;
                shared->loop();
                shared->leave();
            },
            pool);
    }
    return made;
}

void ParallelLoop::cancel() {
    if (m_state) m_state->cancelled = true;
}

void ParallelLoop::waitForFinished() {
    if (!m_state) return;
    State &state = *m_state;
    {
        std::lock_guard lock(state.mutex);
        if (state.finished) return;
        ++state.running;
    }
    state.loop();
    std::unique_lock lock(state.mutex);
    // Nothing is left to begin: jobs not started by now would find nothing.
    state.unstarted = 0;
    --state.running;
    state.finishIfDone();
    state.idle.wait(lock, [&state] { return state.finished; });
}

bool ParallelLoop::isRunning() const {
    if (!m_state) return false;
    std::lock_guard lock(m_state->mutex);
    return !m_state->finished;
}

QFuture<void> ParallelLoop::future() const {
    if (!m_state) {
        QFutureInterface<void> none;
        none.reportStarted();
        none.reportFinished();
        return none.future();
    }
    return m_state->future.future();
}
