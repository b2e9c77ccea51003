#pragma once

#include <QtGlobal>

// Asks the window manager to bring a top-level window back and give it the
// focus: an EWMH _NET_ACTIVE_WINDOW request on the user's behalf (source
// indication 2, with the X server's current time as the user timestamp), which
// window managers honour for a minimised window and across focus-stealing
// prevention. False when the application is not on X11 or the window manager
// does not speak EWMH.
bool x11ActivateWindow(quintptr window);
