#pragma once

#include <chrono>

// The time and the pauses of a capture run, so tests can run a capture
// without waiting for its pauses.
class ScrollClock {
public:
    virtual ~ScrollClock() = default;
    // Seconds on a monotonic clock.
    virtual double now() = 0;
    virtual void sleep(std::chrono::milliseconds pause) = 0;
};

// The steady clock and the thread's own sleep.
class SteadyScrollClock : public ScrollClock {
public:
    double now() override;
    void sleep(std::chrono::milliseconds pause) override;
};
