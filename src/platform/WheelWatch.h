#pragma once

#include <functional>

// The wheel's clicks anywhere on the desktop, seen as they happen without
// taking them: each click still reaches the window under the pointer. A
// capture that samples the screen while the user scrolls by hand looks
// again at once when the wheel turns, instead of at its next tick.
class WheelWatch {
public:
    // Which way one click turned the wheel: towards the page's end (down),
    // back (up), or sideways (a tilt wheel's clicks).
    enum class Turn { down, up, sideways };
    using TurnHandler = std::function<void(Turn)>;

    virtual ~WheelWatch() = default;
    // Reports every click from now on to `onTurn`, on a thread of the
    // watcher's own; false when the wheel can't be watched here.
    virtual bool start(TurnHandler onTurn) = 0;
    // No click is reported after this returns.
    virtual void stop() = 0;
};
