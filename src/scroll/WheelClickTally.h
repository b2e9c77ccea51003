#pragma once

#include "platform/WheelWatch.h"
#include "scroll/WheelRests.h"

#include <atomic>

// The wheel's clicks counted while a capture watches it, by the way they
// turned. Written on the watcher's thread, read on the grab queue.
class WheelClickTally {
public:
    void turned(WheelWatch::Turn turn) {
        if (turn == WheelWatch::Turn::down)
            ++m_down;
        else
            ++m_other;
    }
    WheelRests::Clicks read() const { return {m_down.load(), m_other.load()}; }
    void reset() {
        m_down = 0;
        m_other = 0;
    }

private:
    std::atomic<int> m_down{0};
    std::atomic<int> m_other{0};
};
