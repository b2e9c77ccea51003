#include "platform/x11/X11ConnectionSlot.h"
#include "platform/x11/X11WindowWithdrawal.h"
#include "platform/x11/XcbReply.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>

namespace withdrawal_test {

constexpr uint32_t kMinSize = 1u << 4;  // PMinSize
constexpr uint32_t kMaxSize = 1u << 5;  // PMaxSize

// WM_NORMAL_HINTS of `window`, read on a connection of the test's own.
std::array<uint32_t, 18> sizeHints(xcb_window_t window) {
    std::array<uint32_t, 18> hints = {};
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18), nullptr));
    if (reply && reply->format == 32) {
        const int words = std::min(18, xcb_get_property_value_length(reply.get()) / 4);
        std::copy_n(static_cast<const uint32_t *>(xcb_get_property_value(reply.get())), words, hints.begin());
    }
    xcb_disconnect(c);
    return hints;
}

// Whether the X server shows `window` now, asked on a connection of the
// test's own.
bool viewable(xcb_window_t window) {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    xcb_disconnect(c);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The child of the root that holds `window`: the window manager's frame.
xcb_window_t frameOf(xcb_window_t window) {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_window_t current = window;
    for (int depth = 0; depth < 8; ++depth) {
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
        if (!tree || tree->parent == XCB_NONE || tree->parent == tree->root) break;
        current = tree->parent;
    }
    xcb_disconnect(c);
    return current;
}

class Filled : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor(0x2a6f3c)); }
};

}  // namespace withdrawal_test

using namespace withdrawal_test;

// Withdrawal and restore of a real window of ours, on the test session's
// display with its window manager (openbox).
class TestX11WindowWithdrawal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A connection given back is taken again as it is (no new connection,
    // set up already); one taken while the kept one is out is a new one,
    // and only one is kept; a broken one is not kept.
    void aSlotKeepsOneSoundConnection() {
        X11ConnectionSlot slot;
        const X11ConnectionSlot::Taken first = slot.take();
        QVERIFY(first.connection);
        QVERIFY(first.fresh);
        QVERIFY(first.root != XCB_NONE);
        const X11ConnectionSlot::Taken second = slot.take();
        QVERIFY(second.connection && second.fresh && second.connection != first.connection);
        slot.giveBack(first.connection);
        slot.giveBack(second.connection);  // closed: the slot holds one
        QVERIFY(slot.holdsOne());
        const X11ConnectionSlot::Taken again = slot.take();
        QCOMPARE(again.connection, first.connection);
        QVERIFY(!again.fresh);
        QCOMPARE(again.root, first.root);
        QVERIFY(!slot.holdsOne());
        // A connection in error (here one to no display) is closed, not kept.
        xcb_connection_t *broken = xcb_connect(":9999", nullptr);
        QVERIFY(xcb_connection_has_error(broken));
        slot.giveBack(broken);
        QVERIFY(!slot.holdsOne());
        slot.giveBack(again.connection);
        QVERIFY(slot.holdsOne());
    }

    // Withdrawals one after another (as snips make them) share one kept
    // watch connection, and each returns only once its window is off the
    // screen: the events of an earlier one, still on that connection, never
    // answer for a later one.
    void withdrawalsOneAfterAnotherEachWaitForTheirWindow() {
        Filled window;
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto id = static_cast<xcb_window_t>(window.winId());
        for (int round = 0; round < 4; ++round) {
            // The window manager frames it anew each time it comes back.
            QTRY_VERIFY_WITH_TIMEOUT(frameOf(id) != id, 10000);
            const xcb_window_t frame = frameOf(id);
            auto withdrawal = X11WindowWithdrawal::create(false);
            QVERIFY(withdrawal);
            QVERIFY(withdrawal->withdraw({quintptr(id)}, 10000));
            QVERIFY2(!viewable(frame), qPrintable(QStringLiteral("round %1: the frame is still shown").arg(round)));
            withdrawal.reset();  // restores it
            QTRY_VERIFY_WITH_TIMEOUT(viewable(id), 10000);
        }
    }

    // With the size pinned for the restore (as under sway), a window
    // withdrawn again before its window manager took it back still has the
    // pinned hints on the server; the second restore gives it its own, not
    // the pinned ones, which would keep it at one size for good.
    void aWindowWithdrawnAgainBeforeItsReleaseGetsItsOwnSizeHintsBack() {
        Filled window;
        window.setMinimumSize(QSize(200, 150));
        window.resize(320, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto id = static_cast<xcb_window_t>(window.winId());
        const std::array<uint32_t, 18> own = sizeHints(id);
        QVERIFY(own[0] & kMinSize);
        QVERIFY(!(own[0] & kMaxSize));

        for (int round = 0; round < 2; ++round) {
            // No event is handled between the rounds: the first release has
            // not run when the window is withdrawn again.
            const auto withdrawal = X11WindowWithdrawal::create(true);
            QVERIFY(withdrawal);
            QVERIFY(withdrawal->withdraw({quintptr(id)}, 5000));
            QCOMPARE(withdrawal->count(), 1);
            withdrawal->restore();
            const std::array<uint32_t, 18> pinned = sizeHints(id);
            QVERIFY(pinned[0] & kMaxSize);
            QCOMPARE(pinned[7], 320u);
            QCOMPARE(pinned[8], 240u);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!(sizeHints(id)[0] & kMaxSize), 20000);
        const std::array<uint32_t, 18> back = sizeHints(id);
        QCOMPARE(back[5], own[5]);
        QCOMPARE(back[6], own[6]);
        QCOMPARE(back[0] & (kMinSize | kMaxSize), kMinSize);
        QTRY_COMPARE_WITH_TIMEOUT(window.size(), QSize(320, 240), 5000);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUI_MAIN(TestX11WindowWithdrawal)
#include "tst_x11windowwithdrawal.moc"
