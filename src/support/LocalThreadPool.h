#pragma once

#include <QThreadPool>

// A thread pool that an object owns (a window's, a view's), for jobs
// queued through WorkerPool::start(). Such a job asked during one of our
// library loads is queued by the loading thread after the load; when the
// pool goes first, its destructor queues those jobs itself, then waits for
// every job as a QThreadPool does.
class LocalThreadPool : public QThreadPool {
public:
    using QThreadPool::QThreadPool;
    ~LocalThreadPool() override;
};
