#include "platform/x11/X11WindowActivation.h"

#include "platform/x11/X11ApplicationDisplay.h"

#include <xcb/xcb.h>

#include <cstring>

namespace {

constexpr uint32_t kSourcePager = 2;  // a request the user made, not the application's own wish

// Sends the EWMH client message `request` about `window` to the window
// manager, with `data` after the source indication; false when the window
// manager does not support it. `data1` is asked for only once the request
// is known to be supported.
template <typename Data1>
bool sendPagerRequest(quintptr window, const char *request, Data1 data1, uint32_t data2) {
    X11ApplicationDisplay *display = X11ApplicationDisplay::instance();
    if (!display || !window) return false;
    const xcb_atom_t type = display->atom(request);
    if (!display->windowManagerSupports(type)) return false;
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window);
    event.type = type;
    event.data.data32[0] = kSourcePager;
    event.data.data32[1] = data1(*display);
    event.data.data32[2] = data2;
    xcb_send_event(display->connection(), 0, display->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(display->connection());
    return true;
}

}  // namespace

bool x11ActivateWindow(quintptr window) {
    // The X server's time now as the user timestamp: a window manager drops
    // an activation older than the user's last input, and the server ignores
    // a focus change older than the last one (our own windows just left).
    return sendPagerRequest(
        window, "_NET_ACTIVE_WINDOW", [](const X11ApplicationDisplay &display) { return display.serverTime(); },
        XCB_NONE);
}

bool x11RaiseWindow(quintptr window) {
    return sendPagerRequest(
        window, "_NET_RESTACK_WINDOW", [](const X11ApplicationDisplay &) { return uint32_t(XCB_NONE); },
        XCB_STACK_MODE_ABOVE);
}
