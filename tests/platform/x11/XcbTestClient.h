#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <vector>

// A second X client for tests: injects key events through XTEST and holds
// grabs of its own, the way another application would.
class XcbTestClient {
public:
    XcbTestClient() {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) return;
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        symbols = xcb_key_symbols_alloc(connection);
    }
    ~XcbTestClient() {
        if (symbols) xcb_key_symbols_free(symbols);
        xcb_disconnect(connection);
    }

    bool ok() const { return symbols != nullptr; }

    xcb_keycode_t keycode(xcb_keysym_t keysym) const {
        xcb_keycode_t *list = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t first = list ? list[0] : 0;
        std::free(list);
        return first == XCB_NO_SYMBOL ? 0 : first;
    }

    void key(xcb_keysym_t keysym, bool down) {
        xcb_test_fake_input(connection, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode(keysym), XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
        sync();
    }
    void tap(xcb_keysym_t keysym) {
        key(keysym, true);
        key(keysym, false);
    }
    // Presses the modifiers in order, taps the key, releases in reverse.
    void chord(const std::vector<xcb_keysym_t> &modifiers, xcb_keysym_t keysym) {
        for (const auto m : modifiers) key(m, true);
        tap(keysym);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) key(*it, false);
    }

    // A checked grab on the root window; returns the X error code or 0.
    int grab(xcb_keysym_t keysym, uint16_t state) {
        xcb_generic_error_t *error =
            xcb_request_check(connection, xcb_grab_key_checked(connection, 1, root, state, keycode(keysym),
                                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const int code = error ? error->error_code : 0;
        std::free(error);
        return code;
    }
    void ungrab(xcb_keysym_t keysym, uint16_t state) {
        xcb_ungrab_key(connection, keycode(keysym), root, state);
        sync();
    }

    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t *symbols = nullptr;
};
