#pragma once

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "testing/XcbManagedWindow.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <optional>

// What a window manager and other programs see of the desktop, read over a
// connection of its own: the active window, a window's ICCCM state, and
// pointer clicks injected through XTEST. Also makes a titled top-level window
// of another client, the way another application's window is.
class XcbDesk {
public:
    XcbDesk() {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) return;
        screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        root = screen->root;
    }
    ~XcbDesk() {
        if (window) XcbManagedWindow::destroy(connection, window);
        if (desktopFilled) {
            xcb_change_window_attributes(connection, root, XCB_CW_BACK_PIXEL, &screen->black_pixel);
            xcb_clear_area(connection, 0, root, 0, 0, 0, 0);
            // Carried out before the connection goes: the next test finds
            // the desktop black again.
            sync();
        }
        xcb_disconnect(connection);
    }
    XcbDesk(const XcbDesk &) = delete;
    XcbDesk &operator=(const XcbDesk &) = delete;

    xcb_atom_t atom(const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    std::optional<uint32_t> cardinal(xcb_window_t on, const char *property, xcb_atom_t type) {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, on, atom(property), type, 0, 1), nullptr);
        std::optional<uint32_t> value;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            value = *static_cast<const uint32_t *>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    }

    // A window's _NET_WM_NAME.
    QByteArray name(xcb_window_t of) {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, of, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 256),
            nullptr);
        QByteArray value;
        if (reply)
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

    // An XEmbed system tray owns the tray selection of the screen.
    bool trayPresent() {
        xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom("_NET_SYSTEM_TRAY_S0")), nullptr);
        const bool present = owner && owner->owner != XCB_NONE;
        std::free(owner);
        return present;
    }

    // _NET_ACTIVE_WINDOW of the root window.
    uint32_t activeWindow() { return cardinal(root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW).value_or(0); }
    // WM_STATE: 1 normal, 3 iconic (minimised), none when unmanaged.
    std::optional<uint32_t> wmState(xcb_window_t of) { return cardinal(of, "WM_STATE", atom("WM_STATE")); }
    bool isIconic(xcb_window_t of) { return wmState(of) == 3u; }

    // Asks the window manager to minimise a window, as a task bar does.
    void minimise(xcb_window_t of) {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = of;
        event.type = atom("WM_CHANGE_STATE");
        event.data.data32[0] = 3;  // IconicState
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
        sync();
    }

    // Minimises a window and waits until the window manager has: a request
    // made while it is still settling a new window may be dropped, so it is
    // made again every half second. False when the window never went.
    bool minimiseAndWait(xcb_window_t of, int timeoutMs = 10000) {
        QElapsedTimer asked;
        minimise(of);
        asked.start();
        return QTest::qWaitFor(
            [&] {
                if (isIconic(of)) return true;
                if (asked.elapsed() > 500) {
                    minimise(of);
                    asked.restart();
                }
                return false;
            },
            timeoutMs);
    }

    void click(const QPoint &at, uint8_t button = 1) {
        xcb_warp_pointer(connection, XCB_NONE, root, 0, 0, 0, 0, int16_t(at.x()), int16_t(at.y()));
        xcb_test_fake_input(connection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }

    // A managed top-level window of one colour with a title and no frame
    // (so nothing but the title property names it).
    void openTitledWindow(const QRect &geometry, const QByteArray &title, uint32_t rgb) {
        window = xcb_generate_id(connection);
        const uint32_t values[] = {rgb};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, int16_t(geometry.x()), int16_t(geometry.y()),
                          uint16_t(geometry.width()), uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, values);
        const xcb_atom_t utf8 = atom("UTF8_STRING");
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"), utf8, 8,
                            uint32_t(title.size()), title.constData());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(title.size()), title.constData());
        const char wmClass[] = "ledger\0Ledger";
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof wmClass, wmClass);
        const uint32_t noDecorations[] = {2, 0, 0, 0, 0};  // Motif hints: decorations, none
        const xcb_atom_t motif = atom("_MOTIF_WM_HINTS");
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, motif, motif, 32, 5, noDecorations);
        xcb_map_window(connection, window);
        sync();
    }

    // A press at `from`, moves on to `to`, a release there: a drag by hand.
    void drag(const QPoint &from, const QPoint &to) {
        xcb_warp_pointer(connection, XCB_NONE, root, 0, 0, 0, 0, int16_t(from.x()), int16_t(from.y()));
        xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
        for (int step = 1; step <= 4; ++step) {
            const QPoint at = from + (to - from) * step / 4;
            xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(at.x()),
                                int16_t(at.y()), 0);
            sync();
            QTest::qWait(20);  // the selection follows the pointer, as under a hand
        }
        xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }

    // Where a window's top-left corner is on the screen (inside its frame).
    QPoint position(xcb_window_t of) {
        auto *reply =
            xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, of, root, 0, 0), nullptr);
        const QPoint at = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-1, -1);
        std::free(reply);
        return at;
    }

    // The outer rectangle of a top-level window as the server has it: the
    // window manager's frame around it where there is one. The toolkit's own
    // frame geometry can lag behind a frame that is still being built.
    QRect frame(xcb_window_t of) {
        xcb_window_t top = of;
        for (int depth = 0; depth < 8; ++depth) {
            auto *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, top), nullptr);
            const bool atRoot = !tree || tree->parent == XCB_NONE || tree->parent == tree->root;
            if (!atRoot) top = tree->parent;
            std::free(tree);
            if (atRoot) break;
        }
        auto *geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, top), nullptr);
        const QRect rect = geometry ? QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                                            geometry->height + 2 * geometry->border_width)
                                    : QRect();
        std::free(geometry);
        return rect;
    }

    // The frame of a window once the window manager has placed it around
    // the window (`size` its inside); empty when that did not come in time.
    QRect placedFrame(xcb_window_t of, const QSize &size, int timeoutMs = 5000) {
        QRect placed;
        (void)QTest::qWaitFor(
            [&] {
                const QRect outer = frame(of);
                if (!isViewable(of) || !outer.contains(QRect(position(of), size))) return false;
                placed = outer;
                return true;
            },
            timeoutMs);
        return placed;
    }

    // Whether the server shows the window (it and every parent mapped).
    bool isViewable(xcb_window_t of) {
        auto *reply = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, of), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    // Paints the desktop (the root window) in one colour, as a plain
    // wallpaper; black again when this desk goes.
    void fillDesktop(uint32_t rgb) {
        xcb_change_window_attributes(connection, root, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(connection, 0, root, 0, 0, 0, 0);
        desktopFilled = true;
        sync();
    }

    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

    xcb_connection_t *connection = nullptr;
    xcb_screen_t *screen = nullptr;
    xcb_window_t root = 0;
    xcb_window_t window = 0;
    bool desktopFilled = false;
};
