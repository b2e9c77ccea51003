#include "support/SerialQueue.h"

#include "support/LibraryLoadGate.h"
#include "support/ThreadPriority.h"

#include <pthread.h>

SerialQueue::SerialQueue(QString label, Priority priority, std::chrono::milliseconds idleEnd)
    : m_label(std::move(label)), m_priority(priority), m_idleEnd(idleEnd) {}

SerialQueue::~SerialQueue() {
    std::thread worker;
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        // A start handed to a loading thread is still owed: the jobs queued
        // for it run before the queue goes.
        m_startMade.wait(lock, [this] { return !m_startHandedOver; });
        worker = std::move(m_thread);
    }
    m_wake.notify_all();
    if (worker.joinable()) worker.join();
}

std::thread SerialQueue::startWorkerLocked() {
    if (m_running) return {};
    m_running = true;
    // The worker is made here, with m_mutex held by the caller, or, while
    // one of our library loads holds the loader's lock, later by the loading
    // thread, which never asks here (the gate makes a start asked on the
    // loading thread at once). Meanwhile m_running keeps further jobs from
    // asking again: they queue up for the worker to come.
    const std::thread::id asker = std::this_thread::get_id();
    const bool madeHere = LibraryLoadGate::shared().startThread([this, asker] {
        if (std::this_thread::get_id() == asker) {
            makeWorkerLocked();
            return;
        }
        std::thread ended;
        {
            std::lock_guard lock(m_mutex);
            makeWorkerLocked();
            ended = std::move(m_ended);
            m_startHandedOver = false;
            m_startMade.notify_all();
        }
        if (ended.joinable()) ended.join();
    });
    if (madeHere) return std::move(m_ended);
    m_startHandedOver = true;
    return {};
}

void SerialQueue::makeWorkerLocked() {
    m_ended = std::move(m_thread);
    m_thread = std::thread([this] { run(); });
    // Thread names are limited to 15 bytes; keep the end, which is the distinctive part.
    QByteArray name = m_label.toUtf8();
    if (name.size() > 15) name = name.right(15);
    pthread_setname_np(m_thread.native_handle(), name.constData());
}

void SerialQueue::async(std::function<void()> job) {
    std::thread ended;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        ended = startWorkerLocked();
    }
    m_wake.notify_one();
    // The worker that ended has left its loop: joining it waits only for
    // its thread-local state to go.
    if (ended.joinable()) ended.join();
}

void SerialQueue::sync(const std::function<void()> &job) {
    if (isCurrentThread()) {
        job();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    async([&] {
        job();
        std::lock_guard lock(doneMutex);
        done = true;
        doneCv.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneCv.wait(lock, [&] { return done; });
}

void SerialQueue::drain() {
    {
        // Nothing queued or running: no worker needs starting for it.
        std::lock_guard lock(m_mutex);
        if (m_jobs.empty() && !m_busy) return;
    }
    sync([] {});
}

bool SerialQueue::isCurrentThread() const {
    return std::this_thread::get_id() == m_workerId.load();
}

bool SerialQueue::hasWorker() const {
    std::lock_guard lock(m_mutex);
    return m_running;
}

void SerialQueue::run() {
    m_workerId = std::this_thread::get_id();
    if (m_priority == Priority::background) lowerCurrentThreadPriority();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_busy = false;
            const bool woken = m_wake.wait_for(lock, m_idleEnd, [this] { return m_stopping || !m_jobs.empty(); });
            if (!woken || m_jobs.empty()) {
                // Quiet for long enough, or stopping with nothing left: the
                // next job starts another worker.
                m_running = false;
                m_workerId = std::thread::id();
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
        }
        job();
    }
}
