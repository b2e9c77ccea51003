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

    // Queues the jobs still handed to a loading thread, then waits for every
    // job (for an owner that must see them done before it goes on).
    void finish();
};
