#pragma once

#include <xcb/xcb.h>

#include <QRect>

#include <cstdlib>

// A plain X window of one colour on a connection of its own, for grab tests
// and benchmarks: override-redirect (no window manager frame, no moves),
// painted by the server from its background pixel, so it needs no event
// handling and repaints itself whenever it is exposed or redirected.
class XcbSolidWindow {
public:
    XcbSolidWindow(const QRect &geometry, quint32 rgb) {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        root = screen->root;
        window = xcb_generate_id(connection);
        const quint32 values[] = {rgb, 1};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, qint16(geometry.x()), qint16(geometry.y()),
                          quint16(geometry.width()), quint16(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection, window);
        sync();
    }
    ~XcbSolidWindow() {
        if (window && !destroyed) xcb_destroy_window(connection, window);
        xcb_disconnect(connection);
    }
    XcbSolidWindow(const XcbSolidWindow &) = delete;
    XcbSolidWindow &operator=(const XcbSolidWindow &) = delete;

    bool ok() const { return window != 0; }

    // New colour, painted at once.
    void fill(quint32 rgb) {
        xcb_change_window_attributes(connection, window, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(connection, 0, window, 0, 0, 0, 0);
        sync();
    }
    void raise() {
        const quint32 mode = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
        sync();
    }
    void resize(int width, int height) {
        const quint32 size[] = {quint32(width), quint32(height)};
        xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        sync();
    }
    void destroy() {
        xcb_destroy_window(connection, window);
        sync();
        destroyed = true;
    }
    void warpPointer(int x, int y) {
        xcb_warp_pointer(connection, XCB_NONE, root, 0, 0, 0, 0, qint16(x), qint16(y));
        sync();
    }

    // Round trip: everything sent so far has been handled by the server.
    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_window_t window = 0;
    bool destroyed = false;
};
