#pragma once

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

}  // namespace WorkerPool
