#include "platform/x11/X11WindowActivation.h"

#include "platform/x11/X11Connection.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t atom(xcb_connection_t *connection, const char *name) {
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, std::strlen(name), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t value = reply->atom;
    std::free(reply);
    return value;
}

// Whether the window manager lists `wanted` in _NET_SUPPORTED.
bool supported(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t wanted) {
    const xcb_atom_t list = atom(connection, "_NET_SUPPORTED");
    if (list == XCB_ATOM_NONE) return false;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, list, XCB_ATOM_ATOM, 0, 4096), nullptr);
    if (!reply) return false;
    bool found = false;
    if (reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count && !found; ++i) found = atoms[i] == wanted;
    }
    std::free(reply);
    return found;
}

// The X server's time now, for the request's user timestamp: a window
// manager drops activation requests older than the user's last input. Read
// as the time of a property change on a window of a short connection of its
// own, so no event of the application's connection is taken from Qt.
uint32_t serverTime() {
    X11Connection x = X11Connection::open(QByteArray());
    if (!x.connection) return XCB_CURRENT_TIME;
    const xcb_window_t probe = xcb_generate_id(x.connection);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(x.connection, XCB_COPY_FROM_PARENT, probe, x.screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_change_property(x.connection, XCB_PROP_MODE_APPEND, probe, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(x.connection);
    uint32_t time = XCB_CURRENT_TIME;
    while (xcb_generic_event_t *event = xcb_wait_for_event(x.connection)) {
        const bool found = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        if (found) time = reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
        std::free(event);
        if (found) break;
    }
    xcb_disconnect(x.connection);
    return time;
}

// The application's connection and root window, when it runs on X11.
struct AppDisplay {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_NONE;
};

AppDisplay applicationDisplay() {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return {};
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x11->connection())).data;
    if (!screen) return {};
    return {x11->connection(), screen->root};
}

constexpr uint32_t kSourcePager = 2;  // a request the user made, not the application's own wish

// Sends the EWMH client message `request` about `window` to the window
// manager, with `data` after the source indication; false when the window
// manager does not support it.
bool sendPagerRequest(quintptr window, const char *request, uint32_t data1, uint32_t data2) {
    const AppDisplay display = applicationDisplay();
    if (!display.connection || !window) return false;
    const xcb_atom_t type = atom(display.connection, request);
    if (type == XCB_ATOM_NONE || !supported(display.connection, display.root, type)) return false;
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window);
    event.type = type;
    event.data.data32[0] = kSourcePager;
    event.data.data32[1] = data1;
    event.data.data32[2] = data2;
    xcb_send_event(display.connection, 0, display.root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(display.connection);
    return true;
}

}  // namespace

bool x11ActivateWindow(quintptr window) {
    return sendPagerRequest(window, "_NET_ACTIVE_WINDOW", serverTime(), XCB_NONE);
}

bool x11RaiseWindow(quintptr window) {
    return sendPagerRequest(window, "_NET_RESTACK_WINDOW", XCB_NONE, XCB_STACK_MODE_ABOVE);
}
