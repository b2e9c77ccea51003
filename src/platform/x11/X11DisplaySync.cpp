/*
 * Asks Qt's own connection a cheap question and throws the answer away: the server takes one
 * client's requests in order, so its reply shows that the earlier ones are done.
 */
#include "platform/x11/X11DisplaySync.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

bool x11SyncApplicationDisplay() {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return false;
    xcb_connection_t *connection = x11->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return true;
}
