#pragma once

#include <QObject>

#include <functional>
#include <mutex>

// Hands results of work on other threads to an object that may be gone by
// the time they are ready. Jobs hold the guard by shared ownership and post
// through it; the receiver closes it before it goes (in its destructor), and
// every post after that is dropped. A post that reached the receiver's queue
// before it went is dropped with the receiver's pending events. So the
// receiver never waits for a job to end: closing waits at most for a post
// in flight, which only queues an event.
class ResultGuard {
public:
    explicit ResultGuard(QObject *receiver) : m_receiver(receiver) {}

    ResultGuard(const ResultGuard &) = delete;
    ResultGuard &operator=(const ResultGuard &) = delete;

    // Any thread. Runs `call` later on the receiver's thread, unless the
    // receiver closed the guard or is gone by then.
    void post(std::function<void()> call) const;

    // The receiver's thread, before the receiver goes.
    void close();

private:
    mutable std::mutex m_mutex;
    QObject *m_receiver;
};
