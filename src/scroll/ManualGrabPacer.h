#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <QtGlobal>

// Paces manual capture's grabs on its own queue: while a capture runs, the
// queue grabs again after a short pause (at once while the page moves),
// without a round trip through the main thread, whose events may wait far
// longer than a flick of the wheel takes to move the page a whole frame.
// Done, Cancel and the session's end stop it; a pause under way ends then.
// Thread-safe.
class ManualGrabPacer {
public:
    // Grabs for capture `generation` from now on.
    void start(quint64 generation);
    // No more grabs; wakes a pause under way.
    void stop();
    bool running(quint64 generation) const;
    // Waits `pause`, or less when stopped or woken meanwhile; true when
    // grabs for `generation` go on.
    bool pause(quint64 generation, std::chrono::milliseconds pause);
    // The wheel turned: a pause under way ends now, and the next
    // takeTurned() says so.
    void wake();
    bool takeTurned();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    quint64 m_generation = 0;
    bool m_turned = false;
};
