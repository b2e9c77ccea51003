/*
 * Connects to a display and finds the screen its name selects, closing the connection again on
 * either failure so that a caller only ever owns a usable one.
 */
#include "platform/x11/X11Connection.h"

X11Connection X11Connection::open(const QByteArray &displayName) {
    X11Connection result;
    int screenNumber = 0;
    xcb_connection_t *connection =
        xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (const int error = xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        result.error = QStringLiteral("no X11 display connection (xcb:%1)").arg(error);
        return result;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // A display named ":0.1" gives screen number 1, so one step is taken; `rem` reaches 0 when the
    // server has too few screens.
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        result.error = QStringLiteral("X11 display has no screen %1").arg(screenNumber);
        return result;
    }
    result.connection = connection;
    result.screen = screens.data;
    return result;
}
