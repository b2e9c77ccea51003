#include "platform/x11/X11ApplicationDisplay.h"
#include "platform/x11/XcbReply.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <vector>

// What our requests keep asking of the application's own connection, kept
// without a wait for the server each time, on the test session's display
// with its window manager (openbox).
class TestX11ApplicationDisplay : public QObject {
    Q_OBJECT

    // Another client of the display, as a new window manager would be.
    struct Other {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        ~Other() { xcb_disconnect(c); }
        xcb_atom_t atom(const char *name) {
            XcbReply<xcb_intern_atom_reply_t> reply(
                xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
            return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        }
        std::vector<xcb_atom_t> supported() {
            XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                c, xcb_get_property(c, 0, root, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096), nullptr));
            if (!reply || reply->format != 32) return {};
            const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
            return {atoms, atoms + xcb_get_property_value_length(reply.get()) / 4};
        }
        void setSupported(const std::vector<xcb_atom_t> &atoms) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32,
                                uint32_t(atoms.size()), atoms.data());
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        }
        // The server's time now, from a property change's notice.
        xcb_timestamp_t now() {
            const xcb_window_t probe = xcb_generate_id(c);
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                              XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
            xcb_change_property(c, XCB_PROP_MODE_APPEND, probe, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
            xcb_flush(c);
            xcb_timestamp_t time = XCB_CURRENT_TIME;
            while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
                const bool found = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
                if (found) time = reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
                std::free(event);
                if (found) break;
            }
            xcb_destroy_window(c, probe);
            xcb_flush(c);
            return time;
        }
    };

private Q_SLOTS:
    // The window manager's list is read once, and again only after the root
    // says it changed (another window manager took over).
    void theWindowManagersListIsKeptUntilItChanges() {
        X11ApplicationDisplay *display = X11ApplicationDisplay::instance();
        QVERIFY(display);
        const xcb_atom_t activate = display->atom("_NET_ACTIVE_WINDOW");
        QVERIFY(activate != XCB_ATOM_NONE);
        QCOMPARE(display->atom("_NET_ACTIVE_WINDOW"), activate);
        QVERIFY(display->windowManagerSupports(activate));
        const int reads = display->supportedReads();
        for (int i = 0; i < 5; ++i) QVERIFY(display->windowManagerSupports(activate));
        QCOMPARE(display->supportedReads(), reads);

        Other other;
        const std::vector<xcb_atom_t> original = other.supported();
        QVERIFY(std::find(original.begin(), original.end(), activate) != original.end());
        // The window manager's own list goes back whatever happens below.
        const auto restore = qScopeGuard([&] { other.setSupported(original); });
        std::vector<xcb_atom_t> without = original;
        std::erase(without, activate);
        other.setSupported(without);
        QTRY_VERIFY(!display->windowManagerSupports(activate));
        other.setSupported(original);
        QTRY_VERIFY(display->windowManagerSupports(activate));
        QCOMPARE(display->supportedReads(), reads + 2);
    }

    // The time an activation carries is the server's time now, not that of
    // the last event the application happened to receive.
    void theServerTimeIsNow() {
        X11ApplicationDisplay *display = X11ApplicationDisplay::instance();
        QVERIFY(display);
        Other other;
        const xcb_timestamp_t before = other.now();
        QVERIFY(before != XCB_CURRENT_TIME);
        QTest::qSleep(20);
        const xcb_timestamp_t now = display->serverTime();
        QVERIFY2(now != XCB_CURRENT_TIME && xcb_timestamp_t(now - before) < 0x80000000u && now > before,
                 qPrintable(QStringLiteral("%1 after %2").arg(now).arg(before)));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUI_MAIN(TestX11ApplicationDisplay)
#include "tst_x11applicationdisplay.moc"
