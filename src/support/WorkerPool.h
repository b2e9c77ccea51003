#pragma once

#include <functional>

class QThreadPool;

// The pool our own background work runs on (decoding, converting, encoding,
// loading), apart from Qt's global pool. Qt's raster engine splits a large
// fill, a scaled drawImage or an image conversion made on the main thread
// over the global pool and waits for the pieces: with our long jobs in that
// pool (a scrub's decode, a frame's conversion, a PNG's encoding) the pieces
// queued behind them and a paint waited as long, over a second where the
// pool has two threads. Its threads end after the same quiet spell as the
// global pool's, and the application waits for its jobs as it ends, as it
// does for the global pool's.
namespace WorkerPool {

QThreadPool *instance();

// Queues `job` on `pool` (at `priority`, as QThreadPool::start); returns at
// once. A pool may start a thread for it, and a thread start waits behind
// any library load under way, so while one of our loads runs
// (LibraryLoadGate) the job is handed to the loading thread, which queues it
// as soon as the load is done, in the order asked. `pool` is this one, one
// that is never deleted, or a LocalThreadPool.
void start(std::function<void()> job, QThreadPool *pool = instance(), int priority = 0);

}  // namespace WorkerPool
