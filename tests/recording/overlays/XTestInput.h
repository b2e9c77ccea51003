/*
 * Injects real pointer and key events through the XTEST extension on a private xcb connection,
 * where each action ends in a round trip so that the X server has processed it before the call
 * returns.
 */
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <QPoint>

#include <cstdlib>

// Clicks and keys sent through XTEST on a connection of its own, as a
// user's would be: they go to whatever window is under the pointer or has
// the keyboard focus.
class XTestInput {
public:
    XTestInput() {
        connection = xcb_connect(nullptr, nullptr);
        // A failed connection still returns an object, so the destructor must still disconnect it.
        if (xcb_connection_has_error(connection)) return;
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        symbols = xcb_key_symbols_alloc(connection);
    }
    ~XTestInput() {
        if (symbols) xcb_key_symbols_free(symbols);
        xcb_disconnect(connection);
    }
    XTestInput(const XTestInput &) = delete;
    XTestInput &operator=(const XTestInput &) = delete;

    void moveTo(const QPoint &point) {
        xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, qint16(point.x()),
                            qint16(point.y()), 0);
        sync();
    }
    void click(const QPoint &point, quint8 button = 1) {
        moveTo(point);
        xcb_test_fake_input(connection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }
    void key(xcb_keysym_t symbol) {
        // The keycode list is allocated for the caller, hence the free; its first entry is sent
        // without modifiers.
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, symbol);
        if (!codes) return;
        const quint8 code = codes[0];
        std::free(codes);
        xcb_test_fake_input(connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }
    // The server handles a connection's requests in order, so waiting for this reply proves the
    // earlier fake events were processed. The reply itself is thrown away.
    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t *symbols = nullptr;
};
