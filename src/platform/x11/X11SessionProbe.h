#pragma once

#include <QByteArray>
#include <QString>

#include <xcb/xcb.h>

// Checks of what the X display allows this process to do. They stand in
// for the grants a user gives on other systems: on X11 any client may read
// the screen and inject input once it can connect.
namespace X11SessionProbe {

struct Result {
    bool granted = false;
    QString cause;  // why not, for the log and the permissions guide
};

// The root window of the default screen answers a one-pixel image request.
Result rootWindowReadable(const QByteArray &displayName = {});
// The same, asked on an open connection of `screen`'s display.
Result rootWindowReadable(xcb_connection_t *connection, const xcb_screen_t *screen);
// The XTEST extension is present (input injection for automatic scrolling).
Result xtestPresent(const QByteArray &displayName = {});

}  // namespace X11SessionProbe
