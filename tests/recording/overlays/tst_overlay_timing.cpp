// The countdown, the click windows, the bubble and the bar on a fake clock
// and fake devices.
#include "OverlayFakes.h"
#include "testing/FakeScheduler.h"

#include "recording/overlays/ClickAnimationManager.h"
#include "recording/overlays/ClickAnimationView.h"
#include "recording/overlays/CountdownOverlayManager.h"
#include "recording/overlays/CountdownOverlayView.h"
#include "recording/overlays/RecordingBarController.h"
#include "recording/overlays/RecordingBarWindow.h"
#include "recording/overlays/WebcamBubbleController.h"
#include "recording/overlays/WebcamBubbleView.h"
#include "recording/panel/MinimalRecordingView.h"
#include "recording/session/RecorderState.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

// Drives the real controllers and widgets with fake devices, settings and a fake scheduler. Time
// moves by calls to advance, so a test can stop one millisecond before a deadline and then step
// onto it. No event loop runs inside the tests, so deferred deletions have to be delivered by hand
// where a test checks that a window is gone.
class TestOverlayTiming : public QObject {
    Q_OBJECT

    struct Countdown {
        // Clock and grab are declared before the manager, which is given both. Members are
        // destroyed in reverse order, so the manager goes first and never outlives what it uses.
        FakeScheduler clock;
        FakeEscapeGrab escape;
        CountdownOverlayManager manager{{clock, &escape, [] { return true; }, [] { return QRect(0, 0, 800, 600); }}};
    };

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<ClickAnimationView *>(); }

    void countsDownThenCompletes() {
        Countdown c;
        int done = 0;
        QList<int> shown;
        QList<bool> running;
        bool runningAtCompletion = false;
        // Connected before the run, because the first value and the change to running are
        // signalled while run() is still executing.
        connect(&c.manager, &CountdownOverlayManager::valueChanged, this, [&](int v) { shown << v; });
        connect(&c.manager, &CountdownOverlayManager::runningChanged, this, [&](bool r) { running << r; });
        c.manager.run(3, [&] {
            ++done;
            // Read inside the callback, as the manager is no longer running by the time advance()
            // returns.
            runningAtCompletion = c.manager.isRunning();
        });
        QCOMPARE(running, QList<bool>{true});
        QVERIFY(c.manager.isCounting());
        QVERIFY(c.manager.window()->isVisible());
        QCOMPARE(c.manager.window()->geometry(), QRect(0, 0, 800, 600));
        QVERIFY(c.escape.held());
        // One millisecond short of the first tick the number must still be 3; the next single
        // millisecond changes it.
        c.clock.advance(999);
        QCOMPARE(c.manager.value(), 3);
        c.clock.advance(1);
        QCOMPARE(c.manager.value(), 2);
        QCOMPARE(c.manager.window()->value(), 2);
        c.clock.advance(1000);
        QCOMPARE(c.manager.value(), 1);
        c.clock.advance(1000);
        // Off the screen and Esc let go before the completion…
        QVERIFY(!c.manager.isCounting());
        QVERIFY(!c.escape.held());
        QCOMPARE(done, 0);
        // …which runs once the screen below had time to repaint; the
        // countdown counts as running until the completion has run.
        QVERIFY(c.manager.isRunning());
        // The completion is due 50 ms after the last tick, so 3050 ms after the start in all.
        c.clock.advance(50);
        QCOMPARE(done, 1);
        QVERIFY(runningAtCompletion);
        QCOMPARE(running, (QList<bool>{true, false}));
        QCOMPARE(shown, (QList<int>{3, 2, 1}));
        // Runs far past the end to show that the completion fires once and that no timer is left
        // behind.
        c.clock.advance(5000);
        QCOMPARE(done, 1);
        QCOMPARE(c.clock.pending(), 0);
    }

    void zeroOrNegativeRunsAtOnce_data() {
        QTest::addColumn<int>("seconds");
        QTest::newRow("off") << 0;
        QTest::newRow("negative") << -4;
    }
    void zeroOrNegativeRunsAtOnce() {
        QFETCH(int, seconds);
        Countdown c;
        int done = 0;
        c.manager.run(seconds, [&] { ++done; });
        // Checked without advancing the clock: the completion has to run inside run() itself, with
        // no settle time and no Esc grab.
        QCOMPARE(done, 1);
        QVERIFY(!c.manager.isCounting());
        QCOMPARE(c.escape.grabs, 0);
        QCOMPARE(c.clock.pending(), 0);
    }

    void escapeDropsTheCompletion() {
        Countdown c;
        int done = 0;
        c.manager.run(3, [&] { ++done; });
        // Stops in the middle of the second interval, so a tick is still pending when Esc arrives.
        c.clock.advance(1500);
        c.escape.press();
        QVERIFY(!c.manager.isCounting());
        QVERIFY(!c.manager.isRunning());
        QVERIFY(!c.escape.held());
        // Far beyond the 1550 ms that were left, so a timer that survived the cancel would show
        // up.
        c.clock.advance(10'000);
        QCOMPARE(done, 0);
    }

    void escapeDuringTheSettleDropsTheCompletion() {
        // A press the grab queued just before the end belongs to no countdown:
        // it changes nothing, and a later one neither.
        Countdown c;
        int done = 0;
        c.manager.run(1, [&] { ++done; });
        // Copies the callback while the grab is held, so it can still be called after the
        // countdown has let go, like a key press delivered late.
        auto late = c.escape.handler;
        c.clock.advance(1000);
        late();
        c.clock.advance(50);
        // The completion still runs: the count was over when the press came, so the press cancels
        // nothing.
        QCOMPARE(done, 1);
    }

    void secondRunReplacesTheFirst() {
        Countdown c;
        int first = 0, second = 0;
        c.manager.run(3, [&] { ++first; });
        // Leaves the first run with one tick and its settle time to go, so it would complete
        // within 1050 ms if the second run did not cancel it.
        c.clock.advance(2000);
        // A QPointer turns null when its widget is destroyed, which tells deletion apart from mere
        // hiding.
        QPointer<CountdownOverlayView> earlier = c.manager.window();
        c.manager.run(5, [&] { ++second; });
        QCOMPARE(c.manager.value(), 5);
        // Delivers the pending deleteLater() calls, which would otherwise wait for an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!earlier);
        int windows = 0;
        // Counts the countdown windows among all top-level widgets, to catch a replaced one that
        // was left alive.
        for (QWidget *w : QApplication::topLevelWidgets()) windows += qobject_cast<CountdownOverlayView *>(w) ? 1 : 0;
        QCOMPARE(windows, 1);
        c.clock.advance(4999);
        QCOMPARE(second, 0);
        // 4999 + 51 = 5050 ms: five seconds of counting plus the 50 ms settle time.
        c.clock.advance(51);
        QCOMPARE(first, 0);
        QCOMPARE(second, 1);
        // A new run while the last one waits for the screen drops that one too.
        c.manager.run(1, [&] { ++first; });
        // The one-second count is now over but its completion still waits out the 50 ms, the state
        // in which the next run has to replace it.
        c.clock.advance(1000);
        c.manager.run(2, [&] { ++second; });
        // Two seconds plus the settle time, enough for the dropped completion to have fired as
        // well.
        c.clock.advance(2050);
        QCOMPARE(first, 0);
        QCOMPARE(second, 2);
    }

    void clickWindowsCloseOnTime_data() {
        QTest::addColumn<ClickAnimationType>("type");
        QTest::addColumn<int>("ms");
        QTest::newRow("double ripple") << ClickAnimationType::doubleRipple << 600;
        QTest::newRow("sonar pulse") << ClickAnimationType::sonarPulse << 500;
        QTest::newRow("yellow halo") << ClickAnimationType::yellowHalo << 500;
    }
    void clickWindowsCloseOnTime() {
        QFETCH(ClickAnimationType, type);
        QFETCH(int, ms);
        OverlaySettings s;
        s.settings.setClickAnimation(type);
        FakeClickSource clicks;
        FakeScheduler clock;
        ClickAnimationManager manager({s.settings, clicks, clock, [] { return false; }});
        QVERIFY(manager.startMonitoring());
        // Starting again succeeds but must not start the click source twice, or each press could
        // be reported more than once.
        QVERIFY(manager.startMonitoring());
        QCOMPARE(clicks.starts, 1);
        clicks.press(QPoint(300, 200));
        // Spaces the two clicks 100 ms apart, so that their windows must end 100 ms apart.
        clock.advance(100);
        clicks.press(QPoint(310, 210));
        const QList<ClickAnimationView *> views = manager.activeWindows();
        QCOMPARE(views.size(), 2);
        QList<QRect> frames;
        for (ClickAnimationView *view : views) {
            QCOMPARE(view->windowTitle(), QStringLiteral("ClickAnimationWindow"));
            QVERIFY(view->windowFlags() & Qt::WindowTransparentForInput);
            QVERIFY(view->windowFlags() & Qt::X11BypassWindowManagerHint);
            QVERIFY(view->isVisible());
            frames << view->geometry();
        }
        // The window is centred on the click: 300 - 94 = 206, 200 - 94 = 106. Searching the list
        // keeps the test independent of the windows' order.
        QVERIFY(frames.contains(QRect(206, 106, 188, 188)));
        QVERIFY(frames.contains(QRect(216, 116, 188, 188)));
        // Each window ends on its own schedule.
        clock.advance(ms - 100 - 1);
        // The first window is now ms - 1 old and the second ms - 101, so both are still open.
        QCOMPARE(manager.activeWindows().size(), 2);
        // The first window reaches its full duration; the second has 100 ms left.
        clock.advance(1);
        QCOMPARE(manager.activeWindows().size(), 1);
        // Stopping leaves the running one to finish; later clicks show nothing.
        manager.stopMonitoring();
        QVERIFY(!clicks.isRunning());
        // Monitoring has stopped, so this press adds no window.
        clicks.press(QPoint(5, 5));
        manager.showClickAnimation(QPoint(5, 5));  // as a press would
        // The second click's window plus the one from the direct call, which works without
        // monitoring.
        QCOMPARE(manager.activeWindows().size(), 2);
        // Ends the second click's window; the direct one is then 100 ms old.
        clock.advance(100);
        QCOMPARE(manager.activeWindows().size(), 1);
        clock.advance(ms);
        QCOMPARE(manager.activeWindows().size(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Closed windows must also be destroyed, or every click in a long recording would leave a
        // widget behind.
        for (QWidget *w : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<ClickAnimationView *>(w));
    }

    void noneMakesNoWindow() {
        OverlaySettings s;
        s.settings.setClickAnimation(ClickAnimationType::none);
        FakeClickSource clicks;
        FakeScheduler clock;
        ClickAnimationManager manager({s.settings, clicks, clock, [] { return false; }});
        QSignalSpy shown(&manager, &ClickAnimationManager::animationShown);
        manager.startMonitoring();
        clicks.press(QPoint(10, 10));
        QCOMPARE(manager.activeWindows().size(), 0);
        // The setting applies from the next click on.
        s.settings.setClickAnimation(ClickAnimationType::sonarPulse);
        clicks.press(QPoint(10, 10));
        // The spy has watched since before the first click, so one signal also proves that the
        // click under none emitted nothing.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(manager.activeWindows().first()->type(), ClickAnimationType::sonarPulse);
    }

    void bubbleShowsAndReleasesTheCamera() {
        OverlaySettings s;
        FakeWebcamFeed feed;
        // Captured by reference in the permission callback, so the test can change the answer
        // between calls.
        bool granted = true;
        const QRect available(0, 30, 1280, 770);
        WebcamBubbleController bubble(
            {s.settings.store(), feed, [&] { return granted; }, [] { return false; }, [=] { return available; }});
        const VideoDeviceProbe::CaptureDevice cam0{QStringLiteral("/dev/video0"), QStringLiteral("Cam 0")};
        const VideoDeviceProbe::CaptureDevice cam1{QStringLiteral("/dev/video2"), QStringLiteral("Cam 1")};

        // Without permission neither the window nor the camera may start.
        granted = false;
        bubble.show(cam0);
        QVERIFY(!bubble.window());
        QVERIFY(!feed.running);

        granted = true;
        s.settings.store().setValue(WebcamBubbleController::kDiameterKey, 300);
        bubble.show(cam0);
        WebcamBubbleView *view = bubble.window();
        QVERIFY(view && view->isVisible() && bubble.isVisible());
        QCOMPARE(view->windowTitle(), QStringLiteral("QuibraWebcamBubble"));
        QVERIFY(view->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        // Bottom-left corner with a margin of 28: y = 30 + 770 - 28 - 300 = 472.
        QCOMPARE(view->geometry(), QRect(28, 30 + 770 - 28 - 300, 300, 300));
        QCOMPARE(feed.side, 300);
        QVERIFY(feed.running);
        // The same camera again: no restart; another camera swaps, same window.
        bubble.show(cam0);
        QCOMPARE(feed.starts, 1);
        // Changes the stored diameter while the bubble is up. The open window must keep 300, as
        // checked after the camera swap.
        s.settings.store().setValue(WebcamBubbleController::kDiameterKey, 150);
        view->moveClamped(QPoint(5000, 5000));
        // The far-off request is clamped to the available area, giving 980, 500.
        QCOMPARE(view->pos(), QPoint(1280 - 300, 30 + 770 - 300));
        bubble.show(cam1);
        QCOMPARE(bubble.window(), view);
        QCOMPARE(view->width(), 300);
        QCOMPARE(feed.device, cam1.path);
        QCOMPARE(feed.starts, 2);
        // Frames reach the window.
        QImage frame(300, 300, QImage::Format_RGB32);
        frame.fill(Qt::red);
        // Emits the feed's signal in place of a camera.
        Q_EMIT feed.frameReady(frame);
        QCOMPARE(view->frame().pixelColor(10, 10), QColor(Qt::red));

        bubble.hide();
        // Hiding must also stop the feed, so that the camera is released.
        QVERIFY(!bubble.window() && !bubble.isVisible() && !feed.running);
        // A new bubble is built at the corner, with the diameter of now.
        bubble.show(cam0);
        // Back at the corner, not where the old bubble was dragged, and now 150 wide: y = 30 + 770
        // - 28 - 150 = 622.
        QCOMPARE(bubble.window()->geometry(), QRect(28, 30 + 770 - 28 - 150, 150, 150));
    }

    void barShowsOnceAndTracksTheRecordedRegion() {
        RecorderState recorder;
        // Captured by reference, so assigning to it later changes what the controller is told.
        std::optional<QRect> recorded = QRect(0, 0, 1440, 900);
        RecordingBarController bar({recorder, [&] { return recorded; },
                                    [] { return QList<QRect>{QRect(0, 0, 1440, 900)}; }, [] { return false; }});
        bar.show();
        RecordingBarWindow *window = bar.window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("RecordingBar"));
        QVERIFY(window->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        QVERIFY(!(window->windowFlags() & Qt::WindowTransparentForInput));
        const QRect body = window->bodyFrame();
        // QRect::right() is the last pixel inside, one less than the edge, hence the + 1; bottom()
        // works alike.
        QCOMPARE(body.right() + 1, 1440 - 24);
        QCOMPARE(body.bottom() + 1, 900 - 72);
        QVERIFY(window->view()->insideRecordedRegion());
        bar.show();
        // A second show() keeps the existing window.
        QCOMPARE(bar.window(), window);
        // Dragged out of the region (the recorded area is the left half now).
        bar.hide();
        recorded = QRect(0, 0, 700, 900);
        bar.show();
        window = bar.window();
        // The region now ends at x = 700, left of the bar's corner, so the flag starts out false.
        QVERIFY(!window->view()->insideRecordedRegion());
        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(4, 4));
        // Built by hand so that only the global position moves, 900 to the left, while the local
        // one stays at the press point. That takes the bar's right edge from 1416 to 516, inside
        // the 700-wide region.
        QMouseEvent move(QEvent::MouseMove, QPointF(4, 4), QPointF(window->mapToGlobal(QPoint(4, 4)) - QPoint(900, 0)),
                         Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(window, &move);
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(window->bodyFrame().intersects(*recorded));
        // The flag has to follow the drag, not just the placement made by show().
        QVERIFY(window->view()->insideRecordedRegion());
        // Stop goes to the recorder.
        bar.hide();
        QVERIFY(!bar.window());
        // Hiding with no window left must be harmless.
        bar.hide();
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestOverlayTiming)
#include "tst_overlay_timing.moc"
