#include "editor/model/ParallelFor.h"

#include "support/ParallelLoop.h"

#include <QThreadPool>

#include <algorithm>
#include <thread>

namespace {

// The pool the parts run on, apart from Qt's global pool (the raster engine
// splits its own paints there) and from our long jobs (a part queued behind
// a decode would wait as long). Never deleted: every call waits for its
// parts, so no job outlives one.
QThreadPool *partsPool(int hardware) {
    static QThreadPool *pool = [hardware] {
        auto *made = new QThreadPool;
        made->setObjectName(QStringLiteral("com.quibra.editor.parts"));
        // The calling thread takes parts too.
        made->setMaxThreadCount(std::max(1, hardware - 1));
        return made;
    }();
    return pool;
}

}  // namespace

void parallelFor(int n, qint64 work, const std::function<void(int, int)> &body) {
    if (n <= 0) return;
    constexpr qint64 kWorkPerThread = 1 << 18;
    const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int threads = static_cast<int>(std::clamp<qint64>(work / kWorkPerThread, 1, std::min(hardware, n)));
    if (threads <= 1) {
        body(0, n);
        return;
    }
    // The pool's jobs are queued through the library load gate, so no thread
    // start here waits behind one of our loads: while a load runs, the
    // calling thread does every part itself.
    ParallelLoop parts = ParallelLoop::start(partsPool(hardware), threads - 1, size_t(threads), [&](size_t t) {
        body(static_cast<int>(qint64(n) * qint64(t) / threads), static_cast<int>(qint64(n) * qint64(t + 1) / threads));
    });
    parts.waitForFinished();
}
