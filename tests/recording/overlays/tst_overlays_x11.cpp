// The overlays on a real X server (Xvfb with openbox, no compositor):
// XInput2 clicks, the Esc grab and what a grab of the screen sees.
#include "OverlayFakes.h"
#include "testing/X11TestSession.h"
#include "XTestInput.h"
#include "testing/XcbManagedWindow.h"
#include "testing/FakeScheduler.h"
#include "testing/MainThreadBeats.h"
#include "testing/XcbSolidWindow.h"

#include "capture/DelayedTaskScheduler.h"
#include "core/GlobalHotKeyManager.h"
#include "platform/x11/X11ClickMonitor.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/XcbHotKeyBackend.h"
#include "recording/overlays/ClickAnimationManager.h"
#include "recording/overlays/ClickAnimationView.h"
#include "recording/overlays/CountdownOverlayManager.h"
#include "recording/overlays/CountdownOverlayView.h"
#include "recording/overlays/EscapeKeyGrab.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {

// A window of this process that counts the presses it receives.
class ClickTarget : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// Pixels of a grab that are clearly the accent or the system blue: blue
// well above red, on the test's grey background.
int bluePixels(const QImage &image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) count += qBlue(line[x]) > 180 && qRed(line[x]) < 90;
    }
    return count;
}

// Pixels only the countdown draws where no compositor runs: its ring, the
// dial's fill, the texts' backing and their white.
int overlayPixels(const QImage &image) {
    int count = 0;
    auto near = [](QRgb p, int r, int g, int b) {
        return qAbs(qRed(p) - r) <= 3 && qAbs(qGreen(p) - g) <= 3 && qAbs(qBlue(p) - b) <= 3;
    };
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            count += (qBlue(p) > 180 && qRed(p) < 90) || near(p, 58, 58, 62) || near(p, 28, 28, 30) ||
                     (qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240);
        }
    }
    return count;
}

// The X11 click source, counting the presses it hands on: a test waits for
// the press to have been seen instead of for a guess of how long that takes.
class CountingClickSource : public ClickSource {
public:
    explicit CountingClickSource(ClickSource &inner) : m_inner(inner) {}
    bool start(PressHandler onPress) override {
        return m_inner.start([this, onPress = std::move(onPress)] {
            ++presses;
            onPress();
        });
    }
    void stop() override { m_inner.stop(); }
    bool isRunning() const override { return m_inner.isRunning(); }
    std::optional<QPoint> pointer() override { return m_inner.pointer(); }
    int presses = 0;

private:
    ClickSource &m_inner;
};

// Waits for a real-time marker: a timer posted now fires after `ms`.
bool waitPast(int ms) {
    bool reached = false;
    QTimer::singleShot(ms, [&] { reached = true; });
    return QTest::qWaitFor([&] { return reached; }, ms + 5000);
}

// A plain top-level window of another X client (a connection of its own),
// managed by the window manager, that notes the keys it receives.
class KeyListener {
public:
    KeyListener() {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        window = xcb_generate_id(connection);
        const quint32 values[] = {0x336699, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 60, 60, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                          values);
        xcb_map_window(connection, window);
        xcb_flush(connection);
        // Mapped once the window manager let it be.
        mapped = QTest::qWaitFor([this] {
            poll();
            return isMapped;
        });
    }
    ~KeyListener() {
        if (window) XcbManagedWindow::destroy(connection, window);
        xcb_disconnect(connection);
    }
    bool ok() const { return mapped; }
    // Takes the keyboard focus, again until the window manager, busy with
    // the new window, leaves it there.
    bool focus() {
        return QTest::qWaitFor([this] {
            xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
            xcb_get_input_focus_reply_t *reply =
                xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
            const bool ours = reply && reply->focus == window;
            std::free(reply);
            return ours;
        });
    }
    bool sawKey() {
        sync();
        poll();
        const bool seen = keys > 0;
        keys = 0;
        return seen;
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }
    void poll() {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const int type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) ++keys;
            if (type == XCB_MAP_NOTIFY) isMapped = true;
            std::free(event);
        }
    }
    xcb_connection_t *connection = nullptr;
    xcb_window_t window = 0;
    bool mapped = false;
    bool isMapped = false;
    int keys = 0;
};

}  // namespace

class TestOverlaysX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { X11TestSession::installWindowSystem(); }

    void clicksShowOneWindowEachAndGoThrough() {
        OverlaySettings s;
        s.settings.setClickAnimation(ClickAnimationType::doubleRipple);
        X11ClickMonitor monitor;
        QVERIFY2(monitor.isAvailable(), qPrintable(monitor.unavailableReason()));
        TimerTaskScheduler timers;
        ClickAnimationManager manager({s.settings, monitor, timers, {}});
        ClickTarget target;
        target.setGeometry(600, 300, 400, 300);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        target.raise();
        target.activateWindow();
        QVERIFY(manager.startMonitoring());

        QList<QPointer<ClickAnimationView>> shown;
        QElapsedTimer clock;
        QList<qint64> shownAt, closedAt;
        connect(&manager, &ClickAnimationManager::animationShown, this, [&](ClickAnimationView *view) {
            shown << view;
            shownAt << clock.elapsed();
            connect(view, &QObject::destroyed, this, [&] { closedAt << clock.elapsed(); });
        });
        XTestInput input;
        const QPoint centre = target.mapToGlobal(target.rect().center());
        clock.start();
        for (int i = 0; i < 3; ++i) {
            input.click(centre + QPoint(i * 30, 0));
            QTRY_COMPARE(shown.size(), i + 1);
            // Each window is centred on the pointer.
            QCOMPARE(shown.last()->geometry().topLeft() + QPoint(94, 94), centre + QPoint(i * 30, 0));
        }
        // Every click also reached the window below the animations.
        QTRY_COMPARE(target.presses, 3);
        // Right clicks show nothing.
        input.click(centre, 3);
        QTRY_COMPARE(target.presses, 4);
        QTRY_COMPARE_WITH_TIMEOUT(closedAt.size(), 3, 20000);
        QVERIFY(manager.activeWindows().isEmpty());
        QCOMPARE(shown.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const qint64 lived = closedAt[i] - shownAt[i];
            // 0.6 s on a coarse timer, which may fire 5 % early (and late
            // on a busy machine: only the lower bound is the animation's).
            QVERIFY2(lived >= 560, qPrintable(QString::number(lived)));
        }
        // Stopped: clicks show nothing (the press still reaches the target).
        manager.stopMonitoring();
        input.click(centre);
        QTRY_COMPARE(target.presses, 5);
        QVERIFY(waitPast(100));
        QCOMPARE(shown.size(), 3);
    }

    void screenGrabShowsTheAnimationOnlyWhenOn_data() {
        QTest::addColumn<ClickAnimationType>("type");
        QTest::addColumn<bool>("seen");
        QTest::newRow("sonar pulse") << ClickAnimationType::sonarPulse << true;
        QTest::newRow("none") << ClickAnimationType::none << false;
    }
    void screenGrabShowsTheAnimationOnlyWhenOn() {
        QFETCH(ClickAnimationType, type);
        QFETCH(bool, seen);
        XcbSolidWindow grey(QRect(100, 100, 500, 400), 0x808080);
        QVERIFY(grey.ok());
        OverlaySettings s;
        s.settings.setClickAnimation(type);
        X11ClickMonitor x11Clicks;
        CountingClickSource monitor(x11Clicks);
        TimerTaskScheduler timers;
        ClickAnimationManager manager({s.settings, monitor, timers, {}});
        QVERIFY(manager.startMonitoring());
        int shownCount = 0;
        connect(&manager, &ClickAnimationManager::animationShown, this, [&](ClickAnimationView *view) {
            ++shownCount;
            view->setProperty("seen", true);
        });
        X11ScreenGrabber grabber;
        const QRect around(250, 200, 200, 200);
        QCOMPARE(bluePixels(grabber.grab(GrabTarget::ofArea(around))), 0);
        XTestInput input;
        input.click(QPoint(350, 300));
        // The press was handed to the manager, which shows its window (or
        // not) at once.
        QTRY_COMPARE_WITH_TIMEOUT(monitor.presses, 1, 20000);
        if (seen) {
            QCOMPARE(shownCount, 1);
            int blue = 0;
            QTRY_VERIFY2_WITH_TIMEOUT((blue = bluePixels(grabber.grab(GrabTarget::ofArea(around)))) > 500,
                                      qPrintable(QString::number(blue)), 20000);
        } else {
            QVERIFY(waitPast(300));
            QCOMPARE(shownCount, 0);
            QCOMPARE(bluePixels(grabber.grab(GrabTarget::ofArea(around))), 0);
        }
    }

    void escapeCancelsWhileAnotherClientHasTheKeyboard() {
        // Another client, managed by the window manager and focused, that
        // listens for keys.
        KeyListener other;
        QVERIFY(other.ok());
        auto focusOther = [&] { QVERIFY(other.focus()); };
        auto otherSawKey = [&] { return other.sawKey(); };

        auto backend = std::make_shared<XcbHotKeyBackend>();
        QVERIFY(backend->isConnected());
        GlobalHotKeyManager hotKeys(backend);
        HotKeyEscapeGrab escape(hotKeys);
        TimerTaskScheduler timers;
        CountdownOverlayManager countdown({timers, &escape, {}, {}});
        XTestInput input;
        // Keys reach the other client while no countdown runs.
        focusOther();
        input.key(XK_Escape);
        QVERIFY(QTest::qWaitFor(otherSawKey));
        int done = 0;
        countdown.run(3, [&] { ++done; });
        QVERIFY(countdown.isCounting());
        QVERIFY(QTest::qWaitForWindowExposed(countdown.window()));
        // Clicks go through the overlay, and it never takes the keyboard.
        QVERIFY(countdown.window()->windowFlags() & Qt::WindowTransparentForInput);

        focusOther();
        input.key(XK_Escape);
        QTRY_VERIFY(!countdown.isCounting());
        // Swallowed: the focused client never saw it.
        QVERIFY(!otherSawKey());
        QVERIFY(waitPast(3300));
        QCOMPARE(done, 0);
        // Esc is let go with the countdown: it reaches the focused client again.
        focusOther();
        input.key(XK_Escape);
        QVERIFY(QTest::qWaitFor(otherSawKey));
    }

    void firstFrameAfterTheCountdownHoldsNoOverlay() {
        XcbSolidWindow grey(QRect(0, 0, 1920, 1080), 0x808080);
        QVERIFY(grey.ok());
        TimerTaskScheduler timers;
        CountdownOverlayManager countdown({timers, nullptr, {}, {}});
        X11ScreenGrabber grabber;
        QImage first;
        countdown.run(1, [&] { first = grabber.grab(GrabTarget::ofArea(QRect(0, 0, 1920, 1080))); });
        QVERIFY(QTest::qWaitForWindowExposed(countdown.window()));
        // Where the overlay draws (no compositor: the dial and the texts).
        const QRect drawn = countdown.window()->shape().boundingRect().translated(countdown.window()->pos());
        // While it counts, a grab sees it.
        QTRY_VERIFY(overlayPixels(grabber.grab(GrabTarget::ofArea(drawn))) > 1000);
        QTRY_VERIFY_WITH_TIMEOUT(!first.isNull(), 5000);
        const int left = overlayPixels(first.copy(drawn));
        if (left > 0) first.save(QStringLiteral(QUIBRA_SCREENS_DIR "/overlay-countdown-first-frame.png"));
        QCOMPARE(left, 0);
    }

    // A window manager slow to take the overlay's frame off the screen keeps
    // the take waiting up to the bound. Here the overlay sits in a frame no
    // one unmaps, so that wait always lasts it: the main thread answers all
    // through it, and the take's first frame still holds nothing of the
    // overlay.
    void theWaitForTheOverlayToLeaveLeavesTheMainThreadFree() {
        XcbSolidWindow grey(QRect(0, 0, 1920, 1080), 0x808080);
        QVERIFY(grey.ok());
        FakeScheduler clock;
        CountdownOverlayManager countdown({clock, nullptr, {}, {}});
        X11ScreenGrabber grabber;
        QImage first;
        MainThreadBeats beats;
        qint64 completedAt = -1;
        countdown.run(1, [&] {
            completedAt = beats.elapsed();
            first = grabber.grab(GrabTarget::ofArea(QRect(0, 0, 1920, 1080)));
        });
        QVERIFY(QTest::qWaitForWindowExposed(countdown.window()));
        const QRect drawn = countdown.window()->shape().boundingRect().translated(countdown.window()->pos());
        // The frame: override-redirect, in the grey of the desktop below.
        XcbSolidWindow frame(countdown.window()->geometry(), 0x808080);
        QVERIFY(frame.ok());
        const auto overlay = xcb_window_t(countdown.window()->winId());
        xcb_reparent_window(frame.connection, overlay, frame.window, 0, 0);
        frame.sync();
        const auto viewable = [&] {
            xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(
                frame.connection, xcb_get_window_attributes(frame.connection, overlay), nullptr);
            const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(a);
            return shown;
        };
        QTRY_VERIFY_WITH_TIMEOUT(viewable(), 5000);
        QTRY_VERIFY(overlayPixels(grabber.grab(GrabTarget::ofArea(drawn))) > 1000);

        beats.start();
        clock.advance(1000);  // the last second has passed
        QVERIFY(!countdown.isCounting());
        // The screen's settling runs on the fake clock, once the wait is over.
        QVERIFY(QTest::qWaitFor(
            [&] {
                clock.advance(10);
                return completedAt >= 0;
            },
            20000));
        // The wait lasted its bound: nothing took the frame away.
        QVERIFY2(completedAt >= CountdownOverlayManager::kLeaveTimeoutMs, qPrintable(QString::number(completedAt)));
        // Waiting on this thread, no beat could come before the bound.
        QVERIFY2(beats.before(CountdownOverlayManager::kLeaveTimeoutMs) > 0, qPrintable(beats.firstBeatText()));
        const int left = overlayPixels(first.copy(drawn));
        if (left > 0) first.save(QStringLiteral(QUIBRA_SCREENS_DIR "/overlay-countdown-unmanaged-frame.png"));
        QCOMPARE(left, 0);
        QVERIFY(!countdown.isRunning());
        // The overlay's window goes before its frame.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frame.sync();
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestOverlaysX11)
#include "tst_overlays_x11.moc"
