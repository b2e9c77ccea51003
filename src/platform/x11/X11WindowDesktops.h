#pragma once

#include <QtGlobal>

// Asks the window manager to show a top-level window on every desktop: the
// all-desktops value of _NET_WM_DESKTOP and the sticky state, both set on the
// window and requested from the root window, so it works before and after
// the window is mapped. False when the application is not on X11.
bool x11ShowOnAllDesktops(quintptr window);
