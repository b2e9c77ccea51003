/*
 * Makes a window sticky by two routes: a property on the window itself, and client messages sent
 * to the root for the window manager. All requests are queued on the application's connection and
 * flushed together, with no reply awaited.
 */
#include "platform/x11/X11WindowDesktops.h"

#include "platform/x11/X11ApplicationDisplay.h"

#include <xcb/xcb.h>

#include <cstring>

namespace {

void sendToRoot(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                const uint32_t (&data)[5]) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data, sizeof data);
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

}  // namespace

// True means the requests were sent, not that the window manager obeyed them.
bool x11ShowOnAllDesktops(quintptr window) {
    X11ApplicationDisplay *display = X11ApplicationDisplay::instance();
    if (!display || !window) return false;
    xcb_connection_t *connection = display->connection();
    const xcb_window_t id = static_cast<xcb_window_t>(window);
    const xcb_atom_t desktop = display->atom("_NET_WM_DESKTOP");
    const xcb_atom_t state = display->atom("_NET_WM_STATE");
    const xcb_atom_t sticky = display->atom("_NET_WM_STATE_STICKY");
    if (desktop == XCB_ATOM_NONE || state == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE) return false;

    constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
    constexpr uint32_t kSourceApplication = 1;
    constexpr uint32_t kAdd = 1;
    // Serves a window not mapped yet, whose property the window manager reads when it maps; the
    // messages below serve one already managed.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops);
    sendToRoot(connection, display->root(), id, desktop, {kAllDesktops, kSourceApplication, 0, 0, 0});
    // The source indication is the fourth word here but the second in the desktop message, because
    // a state message can carry two states.
    sendToRoot(connection, display->root(), id, state, {kAdd, sticky, 0, kSourceApplication, 0});
    xcb_flush(connection);
    return true;
}
