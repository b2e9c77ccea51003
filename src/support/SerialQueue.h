#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One worker thread running submitted jobs in FIFO order. The destructor
// finishes every job already submitted before it returns, so an owner that
// holds its queue by value never outlives work that touches it.
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    ~SerialQueue();

    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    const QString &label() const { return m_label; }

    // Queues a job; returns at once.
    void async(std::function<void()> job);

    // Runs a job on the worker and waits for it (and everything before it).
    void sync(const std::function<void()> &job);

    // Waits until every job submitted so far has run.
    void drain();

    bool isCurrentThread() const;

private:
    void run();

    QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};
