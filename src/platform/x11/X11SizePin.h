#pragma once

#include <QRect>

#include <xcb/xcb.h>

#include <array>

// A window manager that decides afresh, each time a window is mapped,
// whether it floats (sway floats an X window by its size hints or a rule
// that runs once per window, and tiles it otherwise) would bring a
// withdrawn window back tiled, at the size of the screen and below the
// floating ones. Mapped with a fixed size (its minimum and maximum size its
// own size), it floats at that size, on top; once shown, its own size hints
// and its place are given back. Main thread only.
namespace X11SizePin {

// WM_NORMAL_HINTS: 18 CARD32, the flags first.
using SizeHints = std::array<uint32_t, 18>;

// `hints` with the minimum and maximum size both `size`.
SizeHints pinned(SizeHints hints, const QSize &size);

// Once `window` is shown (within `timeoutMs`), writes `hints` back and asks
// for `geometry` (its client area on the screen) again.
void releaseOnceShown(xcb_connection_t *connection, xcb_window_t window, const SizeHints &hints, const QRect &geometry,
                      int timeoutMs);

}  // namespace X11SizePin
