#pragma once

#include "platform/WindowSystem.h"

// The window system of an X11 session, over the application's own X
// connection (EWMH requests to the window manager). Each request fails when
// the application does not run on xcb.
class X11WindowSystem : public WindowSystem {
public:
    bool showOnAllDesktops(quintptr window) override;
    bool activate(quintptr window) override;
    bool syncDisplay() override;
    bool isCompositing() override;
    std::unique_ptr<WindowWithdrawal> createWithdrawal() override;
};
