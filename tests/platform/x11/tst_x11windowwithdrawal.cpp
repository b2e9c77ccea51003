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
