#pragma once

#include <QtGlobal>
#include <qnamespace.h>

#include "platform/RepaintWait.h"
#include "platform/WindowWithdrawal.h"

#include <memory>

// What our own windows ask of the desktop's window system beyond what Qt
// offers: stay on every desktop, come back and take the focus, wait until
// the server has carried out what was sent, and whether see-through windows
// are possible. The composition root installs the session's backend; until
// then (and on a system without one) every request answers false.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Shows a top-level window on every virtual desktop.
    virtual bool showOnAllDesktops(quintptr window) = 0;
    // Restores a top-level window from minimised, raises it and gives it the
    // focus on the user's behalf.
    virtual bool activate(quintptr window) = 0;
    // Puts a window kept above the others on top of them again, without
    // the focus, as a request on the user's behalf: window managers carry it
    // out even where they ignore an application's own restacking. False
    // where the desktop takes no such request; the caller then raises the
    // window through the toolkit.
    virtual bool raise(quintptr window) = 0;
    // Returns once the display server has carried out every request the
    // application sent so far (an unmap, a move).
    virtual bool syncDisplay() = 0;
    // Whether a compositing manager runs, so windows can be see-through.
    virtual bool isCompositing() = 0;
    // Whether see-through fills stay readable: the compositor runs and does
    // not tell against them. A Wayland compositor shows an Xwayland window's
    // translucent pixels with no blur behind them, so whatever lies behind
    // (text, stripes) shows through its text; its fills are then opaque.
    virtual bool seeThroughFillsReadable() { return isCompositing(); }
    // Whether the desktop puts new windows where it likes whatever position
    // they ask for (sway centres every managed Xwayland window).
    virtual bool centresClientWindows() { return false; }

    // The flags for a window that must stand where it is put (a card, a
    // panel beside the area it serves): where the desktop centres windows,
    // it goes around the window manager (an override-redirect X window,
    // which the compositor shows where it asks, above the others), as a
    // plain window so the compositor still gives it the keyboard unless its
    // type says otherwise. Elsewhere `flags` as they are.
    static Qt::WindowFlags placedWindowFlags(Qt::WindowFlags flags);
    // A way to take our windows off the screen for a grab and back (see
    // WindowWithdrawal); null where the session offers none, and the caller
    // then hides them through the toolkit.
    virtual std::unique_ptr<WindowWithdrawal> createWithdrawal() { return nullptr; }
    // A way to wait, after our windows left the screen, until what they
    // uncovered is drawn again (see RepaintWait); null where nothing needs
    // it or the session offers no way to tell.
    virtual std::unique_ptr<RepaintWait> createRepaintWait() { return nullptr; }

    // The installed backend, or one that does nothing.
    static WindowSystem &current();
    // Installs the session's backend (null: none again). Main thread, at start.
    static void install(std::unique_ptr<WindowSystem> backend);
};
