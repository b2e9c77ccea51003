#pragma once

#include <QRect>

#include <xcb/xcb.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

// A window manager that decides afresh, each time a window is mapped,
// whether it floats (sway floats an X window by its size hints or a rule
// that runs once per window, and tiles it otherwise) would bring a
// withdrawn window back tiled, at the size of the screen and below the
// floating ones. Mapped with a fixed size (its minimum and maximum size its
// own size), it floats at that size, on top; once the window manager
// manages it again, its own size hints and its place are given back. Main
// thread only.
namespace X11SizePin {

// WM_NORMAL_HINTS: 18 CARD32, the flags first.
using SizeHints = std::array<uint32_t, 18>;

// `hints` with the minimum and maximum size both `size`.
SizeHints pinned(SizeHints hints, const QSize &size);

// Runs `then` on this thread once the window manager manages every one of
// `windows` (below), or once `timeoutMs` have passed; looked at every 20 ms,
// and called off when `wanted` says so.
void onceManaged(xcb_connection_t *connection, std::vector<xcb_window_t> windows, int timeoutMs,
                 std::function<bool()> wanted, std::function<void()> then);

// Once the window manager manages `window` again (within `timeoutMs`),
// writes `hints` back and asks for `geometry` (its client area on the
// screen) again. Managed means shown and listed in the root's
// _NET_CLIENT_LIST: the X server shows a window as soon as the window
// manager maps it, but a compositing window manager may decide how it
// places it later (sway does when Xwayland first hands it the window's
// picture), and reads the size hints then; it lists the window after.
void releaseOnceManaged(xcb_connection_t *connection, xcb_window_t window, const SizeHints &hints,
                        const QRect &geometry, int timeoutMs);

// The hints `window` is still owed while its release waits, and the release
// called off: a window withdrawn again before it was managed has the pinned
// hints, not its own.
std::optional<SizeHints> takeOwedHints(xcb_window_t window);

}  // namespace X11SizePin
