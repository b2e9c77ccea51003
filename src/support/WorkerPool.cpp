#include "support/WorkerPool.h"

#include "support/LibraryLoadGate.h"
#include "support/SerialQueue.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace WorkerPool {

namespace {

QThreadPool *make() {
    auto *pool = new QThreadPool;
    pool->setObjectName(QStringLiteral("quibra-workers"));
    pool->setExpiryTimeout(int(SerialQueue::kIdleEnd.count()));
    // Waited for as the application object ends, as Qt waits for its
    // global pool there; first for a library load still under way, whose
    // thread may yet queue jobs handed to it (start()).
    qAddPostRoutine([] {
        LibraryLoadGate::shared().waitUntilFree();
        instance()->waitForDone();
    });
    return pool;
}

}  // namespace

QThreadPool *instance() {
    // Never deleted: a job still queued at exit would otherwise race its
    // pool's destruction among the other statics.
    static QThreadPool *const pool = make();
    return pool;
}

void start(std::function<void()> job, QThreadPool *pool, int priority) {
    LibraryLoadGate::shared().startThread(
        [pool, priority, job = std::move(job)]() mutable { pool->start(std::move(job), priority); }, pool);
}

}  // namespace WorkerPool
