#include "scroll/ManualGrabPacer.h"

#include <utility>

void ManualGrabPacer::start(quint64 generation) {
    std::lock_guard lock(m_mutex);
    m_generation = generation;
}

void ManualGrabPacer::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_generation = 0;
    }
    m_wake.notify_all();
}

bool ManualGrabPacer::running(quint64 generation) const {
    std::lock_guard lock(m_mutex);
    return generation != 0 && m_generation == generation;
}

bool ManualGrabPacer::pause(quint64 generation, std::chrono::milliseconds pause) {
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, pause, [&] { return m_generation != generation || m_turned; });
    return generation != 0 && m_generation == generation;
}

void ManualGrabPacer::wake() {
    {
        std::lock_guard lock(m_mutex);
        m_turned = true;
    }
    m_wake.notify_all();
}

bool ManualGrabPacer::takeTurned() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_turned, false);
}
