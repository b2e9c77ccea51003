#pragma once

#include <chrono>

// CLOCK_MONOTONIC in seconds: the one clock of a take. Grabs are stamped
// with it and the sound server's stamps are taken on it too.
namespace MonotonicClock {

inline double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace MonotonicClock
