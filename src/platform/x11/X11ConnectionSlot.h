#pragma once

#include <xcb/xcb.h>

// One connection of our own to the application's display, kept between
// uses by a wait that reads its own events apart from Qt's queue (the
// repaint wait, the withdrawal's watch). Such a wait comes with every snip;
// opening a connection for each costs a connection set-up and the queries
// of its extensions, on the main thread. Main thread only.
class X11ConnectionSlot {
public:
    struct Taken {
        xcb_connection_t *connection = nullptr;
        xcb_window_t root = XCB_NONE;
        // Opened now: the taker sets it up as a new connection (extension
        // versions). A kept one was set up by an earlier taker.
        bool fresh = false;
    };

    X11ConnectionSlot() = default;
    X11ConnectionSlot(const X11ConnectionSlot &) = delete;
    X11ConnectionSlot &operator=(const X11ConnectionSlot &) = delete;
    ~X11ConnectionSlot();

    // The kept connection when it is free and sound, with the events queued
    // on it dropped (events still on their way reach the taker: it tells its
    // own apart); else one opened now on $DISPLAY. Null connection when the
    // display can't be reached.
    Taken take();
    // Gives back a connection taken here: kept when the slot is free and the
    // connection sound, closed otherwise. The giver has undone what it
    // selected or created on it.
    void giveBack(xcb_connection_t *connection);

    // Whether a connection is kept now (tests).
    bool holdsOne() const { return m_kept != nullptr; }

private:
    xcb_connection_t *m_kept = nullptr;
    xcb_window_t m_root = XCB_NONE;
};
