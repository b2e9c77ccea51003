/*
 * Runs a job on the caller and a fixed set of helper threads, waking them with a generation number
 * and waiting until their pending count reaches zero.
 */
#include "platform/media/ParallelBands.h"

#include <pthread.h>

ParallelBands::ParallelBands(int bands) {
    for (int band = 1; band < bands; ++band) m_helpers.emplace_back([this, band] { helper(band); });
}

ParallelBands::~ParallelBands() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread &thread : m_helpers) thread.join();
}

void ParallelBands::run(const std::function<void(int)> &job) {
    if (m_helpers.empty()) return job(0);
    {
        std::lock_guard lock(m_mutex);
        m_job = &job;
        m_pending = int(m_helpers.size());
        // The new number marks fresh work, so a helper neither repeats a job nor misses one posted
        // before it began waiting.
        ++m_generation;
    }
    m_wake.notify_all();
    job(0);
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_pending == 0; });
    m_job = nullptr;
}

void ParallelBands::helper(int band) {
    pthread_setname_np(pthread_self(), "quibra-bands");
    unsigned seen = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || m_generation != seen; });
        if (m_stopping) return;
        seen = m_generation;
        const std::function<void(int)> *job = m_job;
        // Unlocked while working, or the bands would run one after another.
        lock.unlock();
        (*job)(band);
        lock.lock();
        if (--m_pending == 0) m_done.notify_one();
    }
}
