#pragma once

#include <QtGlobal>

// Requests to the window manager about one of the application's top-level
// windows, sent as a pager's (EWMH source indication 2): a request the user
// made through the desktop, which window managers carry out where they may
// ignore or delay the application's own wishes. Each returns false when the
// application is not on X11 or the window manager does not list the request
// in _NET_SUPPORTED, and the caller then falls back to the toolkit.

// Brings the window back and gives it the focus: _NET_ACTIVE_WINDOW, with the
// X server's current time as the user timestamp, which window managers honour
// for a minimised window and across focus-stealing prevention.
bool x11ActivateWindow(quintptr window);

// Puts the window on top of the windows of its layer without giving it the
// focus: _NET_RESTACK_WINDOW, stacked above all (no sibling).
bool x11RaiseWindow(quintptr window);
