#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Keeps thread starts from waiting behind our own library loads.
//
// The C library's dynamic loader holds one lock through the whole of a
// dlopen (mapping the object and its dependencies, relocating them), and
// every thread start takes the same lock to size the new thread's TLS. A
// worker loading a library with a hundred dependencies on a loaded machine
// holds it for hundreds of milliseconds, and a thread started on the main
// thread meanwhile waits that long with the interface frozen.
//
// Our loads run through load(): one at a time, never while a thread start
// that came through startThread() is under way. A start asked while a load
// runs does not wait for it: it is handed to the loading thread, which makes
// it as soon as the load returns, in the order the starts were asked, before
// it lets the next load begin. A start asked on the loading thread itself
// (from inside the load) is made at once. Loads that don't come through here
// (Qt's own plugin loads) are not covered.
class LibraryLoadGate {
public:
    // The process's gate, for our loads and our thread starts.
    static LibraryLoadGate &shared();

    LibraryLoadGate() = default;
    LibraryLoadGate(const LibraryLoadGate &) = delete;
    LibraryLoadGate &operator=(const LibraryLoadGate &) = delete;

    // Runs `load` (dlopen, a plugin loader) with the gate held: waits for
    // thread starts under way and for another thread's load, then runs it,
    // then makes the starts handed over meanwhile.
    void load(const std::function<void()> &load);

    // Runs `start` (something that may create a thread) here and now when no
    // load holds the gate, and returns true; otherwise hands it to the
    // loading thread and returns false at once. `owner`, when given, is what
    // the start uses that may go before the load is done (see makeNow()).
    bool startThread(std::function<void()> start, const void *owner = nullptr);

    // For an owner about to go: makes its starts still handed over here and
    // now, in order (each may then wait for the loader as before), after the
    // one the loading thread may be making for it.
    void makeNow(const void *owner);

    // Waits until no load holds the gate, every start handed over made
    // (the application's end, before it waits for the pools' jobs). Not on
    // a loading thread.
    void waitUntilFree();

    // Whether a load holds the gate now (tests, diagnostics).
    bool isLoading() const;

private:
    // Makes the handed-over starts, then lets go of the gate.
    void finishLoad();

    mutable std::mutex m_mutex;
    std::condition_variable m_free;
    bool m_loading = false;
    std::thread::id m_loader;
    // Starts made through startThread() right now, outside the lock.
    int m_starting = 0;
    struct HandedOver {
        const void *owner;
        std::function<void()> start;
    };
    std::deque<HandedOver> m_handedOver;
    // The owner of the start the loading thread is making now.
    const void *m_makingFor = nullptr;
};
