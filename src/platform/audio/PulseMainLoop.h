#pragma once

#include <pulse/mainloop.h>

#include <chrono>
#include <functional>

namespace PulseMainLoop {

using Clock = std::chrono::steady_clock;

// Runs `loop` until `done` holds or the deadline passes; false on timeout or
// a loop error.
inline bool iterateUntil(pa_mainloop *loop, Clock::time_point deadline, const std::function<bool()> &done) {
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        if (pa_mainloop_prepare(loop, int(left)) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) {
            return false;
        }
    }
    return true;
}

}  // namespace PulseMainLoop
