/*
 * Implements the clock with the standard steady clock, read as fractional seconds, and a sleep
 * that blocks the calling thread.
 */
#include "scroll/ScrollClock.h"

#include <thread>

double SteadyScrollClock::now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SteadyScrollClock::sleep(std::chrono::milliseconds pause) {
    std::this_thread::sleep_for(pause);
}
