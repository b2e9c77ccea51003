#pragma once

#include "platform/WindowSystem.h"

#include <QByteArray>

// The window system of an X11 session, over the application's own X
// connection (EWMH requests to the window manager). Each request fails when
// the application does not run on xcb.
class X11WindowSystem : public WindowSystem {
public:
    bool showOnAllDesktops(quintptr window) override;
    bool activate(quintptr window) override;
    bool raise(quintptr window) override;
    bool syncDisplay() override;
    bool isCompositing() override;
    // Not where the X server is a Wayland compositor's Xwayland, which
    // blurs nothing behind X clients' windows.
    bool seeThroughFillsReadable() override;
    // Under sway, which centres managed Xwayland windows.
    bool centresClientWindows() override;

    // Whether this process runs in a Wayland session, from its environment.
    static bool underWayland(const QByteArray &sessionType, const QByteArray &waylandDisplay);
    // Whether $XDG_CURRENT_DESKTOP names a desktop that centres new windows.
    static bool desktopCentresWindows(const QByteArray &currentDesktops);
    std::unique_ptr<WindowWithdrawal> createWithdrawal() override;
    // Not under Wayland: the compositor keeps every window's buffer.
    std::unique_ptr<RepaintWait> createRepaintWait() override;
};
