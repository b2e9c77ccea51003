#pragma once

#include "platform/ClientWindow.h"
#include "platform/MonitorInfo.h"

#include <QList>

// The session's monitors and the application windows its window manager
// manages, read afresh at each call. A call may wait on the display server:
// make it off the main thread. Empty lists when the session can't tell.
class DesktopWindowList {
public:
    virtual ~DesktopWindowList() = default;
    virtual MonitorList monitors() = 0;
    // In the window manager's order, oldest first.
    virtual QList<ClientWindow> windows() = 0;
};
