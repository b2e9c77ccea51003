#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

// A pending piece of work; destroying the handle cancels it.
class ScheduledTask {
public:
    virtual ~ScheduledTask() = default;
};

// Runs work on the main thread after a delay. The real one uses timers;
// tests hand in a clock they move by hand.
class DelayedTaskScheduler {
public:
    virtual ~DelayedTaskScheduler() = default;
    // `work` runs once, `delay` from now, unless the handle is gone by then.
    virtual std::unique_ptr<ScheduledTask> schedule(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

// Timers of the thread that calls schedule() (the main thread).
class TimerTaskScheduler : public DelayedTaskScheduler {
public:
    std::unique_ptr<ScheduledTask> schedule(std::chrono::milliseconds delay, std::function<void()> work) override;
};
