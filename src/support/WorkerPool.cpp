#include "support/WorkerPool.h"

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
    // global pool there.
    qAddPostRoutine([] { instance()->waitForDone(); });
    return pool;
}

}  // namespace

QThreadPool *instance() {
    // Never deleted: a job still queued at exit would otherwise race its
    // pool's destruction among the other statics.
    static QThreadPool *const pool = make();
    return pool;
}

}  // namespace WorkerPool
