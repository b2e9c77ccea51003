// A pinned snip stays above the app's other windows kept above the rest
// (the editor) when one of those is activated, as the window manager
// stacks them.
#include "capture/PinnedSnipWindow.h"
#include "testing/EventLoopMarker.h"
#include "testing/X11TestSession.h"
#include "testing/XcbDesk.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// _NET_CLIENT_LIST_STACKING: the managed windows, bottom first.
std::vector<uint32_t> stacking(XcbDesk &desk) {
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(desk.connection,
                               xcb_get_property(desk.connection, 0, desk.root, desk.atom("_NET_CLIENT_LIST_STACKING"),
                                                XCB_ATOM_WINDOW, 0, 1024),
                               nullptr);
    std::vector<uint32_t> windows;
    if (reply) {
        const auto *ids = static_cast<const uint32_t *>(xcb_get_property_value(reply));
        windows.assign(ids, ids + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return windows;
}

bool contains(const std::vector<uint32_t> &windows, uint32_t window) {
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// True when `upper` lies above `lower` in the window manager's stacking.
bool isAbove(XcbDesk &desk, WId upper, WId lower) {
    const std::vector<uint32_t> order = stacking(desk);
    int up = -1, low = -1;
    for (int i = 0; i < int(order.size()); ++i) {
        if (order[size_t(i)] == upper) up = i;
        if (order[size_t(i)] == lower) low = i;
    }
    return up >= 0 && low >= 0 && up > low;
}

// Counts the presses a window of the app receives.
class PressCounter : public QObject {
public:
    PressCounter(QWindow *window, int &count) : m_count(count) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonPress) ++m_count;
        return false;
    }

private:
    int &m_count;
};

}  // namespace

class TestPinnedStackingX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { X11TestSession::installWindowSystem(); }

    void aPinStaysAboveTheEditorWhenTheEditorIsActivated() {
        XcbDesk desk;
        QVERIFY(!xcb_connection_has_error(desk.connection));
        // The editor's window as the shell makes it: a normal window kept
        // above the others.
        QWidget editor;
        editor.setWindowTitle(QStringLiteral("Quibra Editor"));
        editor.setWindowFlag(Qt::WindowStaysOnTopHint);
        editor.setGeometry(100, 100, 600, 400);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));

        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        auto *pin = new PinnedSnipWindow(image, QRectF(300, 200, 320, 200), {});
        // The stacking once the app has handled what reached it so far and
        // the window manager every request made before now, the app's
        // included: it manages a window of another program mapped now only
        // after those.
        int marker = 0;
        const auto settledStacking = [&]() -> bool {
            if (!runQueuedCallsPostedSoFar()) return false;
            desk.openTitledWindow(QRect(20 + 10 * marker, 20, 60, 40), "Marker", 0x994433);
            ++marker;
            const uint32_t later = desk.window;
            return QTest::qWaitFor([&] { return contains(stacking(desk), later); }, 30000);
        };
        pin->show();
        QVERIFY(QTest::qWaitForWindowExposed(pin));
        QVERIFY(settledStacking());
        QVERIFY2(isAbove(desk, pin->winId(), editor.winId()), "the new pin is under the editor");

        // The user clicks into the editor (the window manager raises it on
        // the press, before the app sees the press).
        int presses = 0;
        PressCounter counter(editor.windowHandle(), presses);
        desk.click(editor.mapToGlobal(QPoint(50, 350)));  // beside the pin
        QTRY_VERIFY(presses > 0);
        QVERIFY(settledStacking());
        QVERIFY2(isAbove(desk, pin->winId(), editor.winId()), "the pin went under the clicked editor");
        // Another program's window comes to the front, then the user brings
        // the editor back (the window manager activates and raises it).
        desk.openTitledWindow(QRect(150, 150, 500, 300), "Other program", 0x336699);
        QTRY_VERIFY(desk.activeWindow() != uint32_t(editor.winId()) && desk.activeWindow() != 0);
        QTRY_VERIFY(QGuiApplication::focusWindow() != editor.windowHandle());
        QVERIFY(
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                                          QString::number(editor.winId())}) == 0);
        QTRY_COMPARE(desk.activeWindow(), uint32_t(editor.winId()));
        QTRY_VERIFY(QGuiApplication::focusWindow() == editor.windowHandle());
        // The pin asks to come up again a moment after the editor took the
        // focus (the window manager may raise the editor after the first ask).
        const auto pinAbove = [&] {
            QTest::qWait(50);
            return settledStacking() && isAbove(desk, pin->winId(), editor.winId());
        };
        QVERIFY2(QTest::qWaitFor(pinAbove, 20000), "the pin went under the activated editor");
        delete pin;
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestPinnedStackingX11)
#include "tst_pinned_stacking_x11.moc"
