#pragma once

#include <xcb/xcb.h>

#include <QTest>

#include <algorithm>
#include <cstdlib>

// Ending a test's window that a window manager manages. The server hands a
// new connection the window ids of one that closed, so a manager still busy
// with a destroyed window would act on the next test's window of the same id
// (openbox then withdraws it). The window is destroyed and the connection
// kept until the manager no longer lists it.
namespace XcbManagedWindow {

// Whether the window manager lists `window` among its clients.
inline bool listed(xcb_connection_t *connection, xcb_window_t window) {
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 16, "_NET_CLIENT_LIST"), nullptr);
    if (!atom) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_property_reply_t *list = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    std::free(atom);
    bool found = false;
    if (list && list->format == 32) {
        const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(list));
        const int count = xcb_get_property_value_length(list) / 4;
        found = std::find(ids, ids + count, window) != ids + count;
    }
    std::free(list);
    return found;
}

// Destroys `window` and waits (bounded) until the manager let it go.
inline void destroy(xcb_connection_t *connection, xcb_window_t window) {
    xcb_destroy_window(connection, window);
    xcb_flush(connection);
    if (!QTest::qWaitFor([&] { return !listed(connection, window); }, 20000))
        qWarning("the window manager still lists a destroyed window");
}

}  // namespace XcbManagedWindow
