#pragma once

#include <functional>

// The thread Qt Multimedia's players live on, one for the process: making a
// player, giving it a file (which opens the file, reads its streams, probes
// each kind of video hardware and starts the decoder's threads), seeking
// and tearing it down all wait on the calling thread, for hundreds of
// milliseconds at a file's first opening. Here they wait off the main
// thread. The thread runs an event loop, which the players' own timers and
// queued calls need, and starts with the first job. It ends when the
// application does (a post routine, end()), after every job posted before,
// so a player dropped at the end is still torn down on it.
namespace MediaThread {

// Runs `job` on the thread, after every job posted before it.
void post(std::function<void()> job);

// Runs the jobs posted so far, then ends the thread and waits until it is
// gone entirely: its thread-local state (the sound server's and the media
// libraries' per-thread objects, the loader's error text) is torn down
// before this returns, not beside the process's own teardown that follows
// the application's end. A job posted afterwards starts the thread again.
// Called by the application's end; not on the thread itself.
void end();

}  // namespace MediaThread
