#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>
#include <vector>

// One piece of work done once on a pool thread ahead of its first use on the
// main thread (loading libraries, filling a cache that a lock guards), and
// the main-thread code that must come after it: it runs once the work is
// done instead of waiting for it there. Main thread only, except the work.
class BackgroundWarmUp {
public:
    explicit BackgroundWarmUp(std::function<void()> work) : m_work(std::move(work)) {}

    BackgroundWarmUp(const BackgroundWarmUp &) = delete;
    BackgroundWarmUp &operator=(const BackgroundWarmUp &) = delete;

    // Starts the work on Qt's pool; nothing once started. Returns at once.
    // The object must live until the pool is done (a static does: the
    // application object waits for the pool's jobs as it goes).
    void start();
    bool isStarted() const { return m_started; }
    bool isDone() const { return m_done; }
    // Runs `then` once the work is done: at once when it is, or when it was
    // never started (nothing to wait for); dropped when `context` goes first.
    void whenDone(QObject *context, std::function<void()> then);

private:
    void finished();

    std::function<void()> m_work;
    bool m_started = false;
    bool m_done = false;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_waiting;
};
