#pragma once

class QWidget;

// The window set-up shared by the recording overlays.
namespace OverlayWindow {

enum class Kind {
    // The bubble and the bar: frameless, on top, never focused, movable,
    // and where they are put also where a desktop centres windows.
    floating,
    // The countdown and the click animations: also click-through and
    // outside the window manager's control (override-redirect), above
    // every other window.
    clickThrough,
};

// Flags and attributes for a top-level overlay; call before the first
// show. `translucent`: the window is see-through (a compositor runs).
void prepare(QWidget *window, Kind kind, bool translucent);

// After the window exists natively: show it on every desktop (X11).
void showOnAllDesktops(QWidget *window);

// Whether see-through windows are possible on this display now.
bool compositing();

}  // namespace OverlayWindow
