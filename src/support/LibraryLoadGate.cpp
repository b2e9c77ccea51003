#include "support/LibraryLoadGate.h"

LibraryLoadGate &LibraryLoadGate::shared() {
    // Never destroyed: a load or a start may still run on a worker while
    // statics go at exit.
    static auto *const gate = new LibraryLoadGate;
    return *gate;
}

void LibraryLoadGate::load(const std::function<void()> &load) {
    {
        std::unique_lock lock(m_mutex);
        if (m_loading && m_loader == std::this_thread::get_id()) {
            // A load inside a load (a plugin loading its own parts): the gate
            // is already ours.
            lock.unlock();
            load();
            return;
        }
        m_free.wait(lock, [this] { return !m_loading && m_starting == 0; });
        m_loading = true;
        m_loader = std::this_thread::get_id();
    }
    struct Finish {
        LibraryLoadGate *gate;
        ~Finish() { gate->finishLoad(); }
    } finish{this};
    load();
}

void LibraryLoadGate::finishLoad() {
    // Still holding the gate: starts asked while these are made queue
    // behind them, and no load begins until the last is made.
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_makingFor) {
            m_makingFor = nullptr;
            m_free.notify_all();
        }
        if (m_handedOver.empty()) {
            m_loading = false;
            m_loader = std::thread::id();
            m_free.notify_all();
            return;
        }
        HandedOver next = std::move(m_handedOver.front());
        m_handedOver.pop_front();
        m_makingFor = next.owner;
        lock.unlock();
        next.start();
        lock.lock();
    }
}

void LibraryLoadGate::makeNow(const void *owner) {
    if (!owner) return;
    std::deque<std::function<void()>> mine;
    {
        std::unique_lock lock(m_mutex);
        m_free.wait(lock, [this, owner] { return m_makingFor != owner; });
        for (auto it = m_handedOver.begin(); it != m_handedOver.end();) {
            if (it->owner == owner) {
                mine.push_back(std::move(it->start));
                it = m_handedOver.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const std::function<void()> &start : mine) start();
}

bool LibraryLoadGate::startThread(std::function<void()> start, const void *owner) {
    {
        std::unique_lock lock(m_mutex);
        if (m_loading && m_loader != std::this_thread::get_id()) {
            m_handedOver.push_back({owner, std::move(start)});
            return false;
        }
        if (m_loading) {
            // Asked on the loading thread (from inside the load, or by a start
            // it makes): the gate is ours.
            lock.unlock();
            start();
            return true;
        }
        ++m_starting;
    }
    struct Done {
        LibraryLoadGate *gate;
        ~Done() {
            std::lock_guard lock(gate->m_mutex);
            if (--gate->m_starting == 0) gate->m_free.notify_all();
        }
    } done{this};
    start();
    return true;
}

void LibraryLoadGate::waitUntilFree() {
    std::unique_lock lock(m_mutex);
    m_free.wait(lock, [this] { return !m_loading; });
}

bool LibraryLoadGate::isLoading() const {
    std::lock_guard lock(m_mutex);
    return m_loading;
}
