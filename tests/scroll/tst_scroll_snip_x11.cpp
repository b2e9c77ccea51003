/*
 * Drives scroll capture on a real X11 display and compares what comes out, pixel for pixel, with a
 * synthetic page whose full picture is known. Each test puts its windows on the screen, injects
 * pointer and key events through a separate X connection, and lets the event loop run until the
 * capture engine or the selection overlay answers through a callback. The engine tests wire
 * ScrollingScreenshotManager to a selector, a frame grabber, scroll input and a clock, either real
 * parts or small fakes declared here. Expectations are written in absolute screen coordinates, so
 * window positions, drag points and sampled pixels have to be changed together.
 */
#include "testing/MainThreadPing.h"
#include "../capture/QuickAccessFakes.h"
#include "testing/X11TestSession.h"
#include "AutoScrollTiming.h"
#include "ScrollFixtureWindow.h"
#include "SyntheticPage.h"
#include "testing/LogCapture.h"

#include "capture/vault/CaptureHistoryManager.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11ScrollInput.h"
#include "scroll/ManualCaptureSession.h"
#include "scroll/RegionOutlineWindow.h"
#include "scroll/ScreenScrollFrameGrabber.h"
#include "scroll/ScrollCaptureControlPanel.h"
#include "scroll/ScrollClock.h"
#include "scroll/ScrollSelectionOverlay.h"
#include "scroll/ScrollingScreenshotManager.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Pointer and keys as the user gives them, through XTEST.
struct Input {
    // This connection is separate from Qt's, so the server sees the injected events as coming from
    // another client. The member has to stay above root, whose initializer reads it.
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    ~Input() { xcb_disconnect(c); }
    // Asking for the input focus serves only as a round trip: the reply arrives after the server
    // has processed every earlier request on this connection, so the fake events are in before the
    // caller goes on.
    void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
    void moveTo(int x, int y) {
        // A detail of 0 makes the motion absolute, so x and y are root window coordinates and not
        // an offset from the present position.
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(x), int16_t(y), 0);
        sync();
        settle();
    }
    // Press and release are separate calls so that a test can act while the button is held. Number
    // 1 is the left button and 5 is one wheel step down.
    void button(int number, bool down) {
        xcb_test_fake_input(c, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, uint8_t(number), XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
        sync();
        settle();
    }
    void escape() {
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(c);
        // XTEST takes keycodes, not keysyms, so the code for Escape is looked up in the current
        // keyboard mapping. The returned list belongs to the caller and is freed once its first
        // entry is copied.
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, XK_Escape);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
        settle();
    }
    void drag(QPoint from, QPoint to) {
        moveTo(from.x(), from.y());
        button(1, true);
        // The stop halfway gives the receiver a motion event between the press and the final
        // position, as a real drag would.
        moveTo((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
        moveTo(to.x(), to.y());
        button(1, false);
    }
    // Lets Qt handle what the server sends back. Five rounds with a 5 ms sleep take at least 25
    // ms, so each injected step costs about that much; conditions that need longer are polled with
    // QTRY macros in the tests.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
    }
};

// Reads the screen with a grabber of its own, independent of the one under test. The scale
// callback answers 1.0 for every monitor, and the result is RGB32 so that it can be compared
// directly with opaqueFrame images.
QImage screenPixels(const QRect &area) {
    X11ScreenGrabber plain({{}, false, [](const MonitorInfo &) { return 1.0; }});
    QImage image = plain.grab(GrabTarget::ofArea(area)).convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    return image;
}

// Brings an image to RGB32 with a ratio of 1.0. QImage equality fails when formats differ, and
// offsetShowing compares raw rows of four bytes per pixel, so both sides of a comparison need this
// form.
QImage opaqueFrame(const QImage &image) {
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    out.setDevicePixelRatio(1.0);
    return out;
}

// A selection already made.
struct FixedSelection : ScrollAreaSelector {
    explicit FixedSelection(ScrollSelectionResult result) : result(result) {}
    ScrollSelectionResult result;
    void select(const QString &, Completion completion) override {
        // The answer comes on a later turn of the event loop, after select has returned, as with a
        // real user. The lambda holds copies of the completion and the result, so it does not
        // reach back into this object.
        QTimer::singleShot(0, [completion, r = result] { completion(r); });
    }
};

// Every frame grabbed, kept for a look afterwards.
struct RecordingGrabber : ScrollFrameGrabber {
    explicit RecordingGrabber(ScrollFrameGrabber &inner) : inner(inner) {}
    // Held by reference, so the wrapped grabber has to outlive this one.
    ScrollFrameGrabber &inner;
    // Guards frames. The tests take the same lock before they read the vector while a capture may
    // still be adding to it.
    std::mutex mutex;
    std::vector<QImage> frames;
    QImage captureImageFast(const CaptureContext &context, const QRectF &rect) override {
        // The grab runs outside the lock, so a test polling frames does not hold it up.
        QImage frame = inner.captureImageFast(context, rect);
        std::lock_guard lock(mutex);
        // Null grabs are passed on to the caller but not recorded, so frames.back() is the latest
        // real picture.
        if (!frame.isNull()) frames.push_back(opaqueFrame(frame));
        return frame;
    }
};

// A plain window under the outline that counts the presses it gets.
struct ClickCatcher : QWidget {
    int presses = 0;
    ClickCatcher() {
        // Without a window manager in between, the geometry set by the test is the geometry on the
        // screen, with no frame around it.
        setWindowFlags(Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        QPalette p = palette();
        // The manual capture test looks for this exact colour just outside the outline, so the two
        // have to change together.
        p.setColor(QPalette::Window, QColor(250, 250, 250));
        setPalette(p);
        setAutoFillBackground(true);
    }
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// The offset of the page at which `frame` shows it, or -1 when no offset
// shows exactly this frame (something else was in the picture).
int offsetShowing(const SyntheticPage &page, const QImage &frame) {
    const QImage content = opaqueFrame(page.content());
    // The size check comes first because the row comparisons below rely on it to stay within the
    // content image.
    if (frame.size() != QSize(page.frameWidth(), page.frameHeight())) return -1;
    const size_t bytes = size_t(frame.width()) * 4;
    // Slides a window of frame height down the page. For a frame that shows the page from row 120,
    // row 0 is compared with content row 120, row 1 with 121, and so on. The first full match
    // wins, so repeated content would yield the lowest offset.
    for (int o = 0; o <= page.maxOffset(); ++o) {
        // Comparing the top row alone discards most offsets cheaply before the full comparison.
        if (std::memcmp(content.constScanLine(o), frame.constScanLine(0), bytes) != 0) continue;
        bool all = true;
        for (int y = 1; y < frame.height() && all; ++y)
            all = std::memcmp(content.constScanLine(o + y), frame.constScanLine(y), bytes) == 0;
        if (all) return o;
    }
    return -1;
}

}  // namespace

// Scroll Snips on the real test display: the selection overlay driven by
// injected pointer and keys, and a whole automatic capture of a real
// scrolling window into the vault.
class TestScrollSnipX11 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // On failure the macro returns at once, and Qt Test then runs none of the test functions.
        QVERIFY2(SyntheticPage::loadFont(), "DejaVuSans.ttf is missing");
        X11TestSession::installWindowSystem();
    }

    // A drag gives its rectangle; Esc and a click give none. Pictures of the
    // overlay with and without the frozen backdrop go to build/screens.
    void overlaySelection_data() {
        // The gesture string picks the branch in overlaySelection, where anything other than drag
        // or escape is treated as a click. An unfrozen row hands the overlay a null backdrop.
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<bool>("frozen");
        QTest::newRow("drag, live desktop") << "drag" << false;
        QTest::newRow("drag, frozen backdrop") << "drag" << true;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("click") << "click" << true;
    }
    void overlaySelection() {
        QFETCH(QString, gesture);
        QFETCH(bool, frozen);
        Input input;
        // Something on the desktop, to see the dimming over it.
        SyntheticPage page(SyntheticPageSpec{});
        ScrollFixtureWindow window(page, QPoint(150, 100), 39);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        X11ScreenGrabber grabber;
        // The backdrop is given here as a function that returns the image directly. The capture
        // tests further down use the same form with a null image.
        ScrollSelectionOverlayRunner runner(
            [&]() -> QImage { return frozen ? grabber.grabAllMonitors().image : QImage(); });
        int answers = 0;
        std::optional<ScrollSelectionResult> answer;
        // Parks the pointer in the corner, away from the page window and from every point sampled
        // later.
        input.moveTo(5, 5);
        runner.select(ScrollingScreenshotManager::kHint, [&](std::optional<ScrollSelectionResult> result) {
            ++answers;
            answer = result;
        });
        QVERIFY(runner.current());
        // Input injected before the overlay holds its grab could go to another window, so no
        // gesture starts until then.
        QTRY_VERIFY(runner.current()->hasGrab());
        QTest::qWait(50);
        if (gesture == QLatin1String("drag")) {
            QDir().mkpath(QUIBRA_SCREENS_DIR);
            // Only the drag rows write pictures. The 1920 by 1080 screen is saved at half size,
            // and the live and frozen names keep the two rows from overwriting each other.
            screenPixels(QRect(0, 0, 1920, 1080))
                .scaled(960, 540, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .save(
                    QStringLiteral(QUIBRA_SCREENS_DIR "/scroll-selection-hint-%1.png").arg(frozen ? "frozen" : "live"));
            // The drag starts at (210, 160) and stays held through all the steps below; its last
            // position is what the final rectangle is checked against.
            input.moveTo(210, 160);
            input.button(1, true);
            // A drag repaints only what it changes: the corner mark drawn at
            // the first position goes once the selection grows past it.
            const auto accentAt = [&](const QPoint &at) {
                const QColor seen = screenPixels(QRect(at, QSize(1, 1))).pixelColor(0, 0);
                const QColor accent = ScrollSelectionOverlay::accent();
                // Each channel may be off by up to 12, so 112 passes for an accent value of 100
                // and 113 does not.
                return std::abs(seen.red() - accent.red()) <= 12 && std::abs(seen.green() - accent.green()) <= 12 &&
                       std::abs(seen.blue() - accent.blue()) <= 12;
            };
            // The point lies on the selection's right edge, 5 px above its corner at (400, 300).
            // Once the corner moves to (510, 360) the same point is inside the selection, where no
            // mark belongs.
            const auto isAccent = [&] { return accentAt(QPoint(400, 295)); };
            input.moveTo(400, 300);
            QTRY_VERIFY2(isAccent(), "the corner mark at the first position");
            input.moveTo(510, 360);
            QTRY_VERIFY2(!isAccent(), "the corner mark of the first position stays on screen");
            // Back and forth, then what the steps left on the screen is what
            // a whole repaint draws: no strip of an earlier step stays.
            input.moveTo(300, 250);
            // This is the widest step. When the corner returns to (510, 360), the sampled point
            // (640, 425) lies outside the selection, so a mark left there means that the area
            // given up was not repainted.
            input.moveTo(640, 430);
            QTRY_VERIFY2(accentAt(QPoint(640, 425)), "the corner mark of the widest step");
            input.moveTo(510, 360);
            QTRY_VERIFY2(!accentAt(QPoint(640, 425)), "the corner mark of the widest step stays on screen");
            // The order matters: pending paint events run first, then the display is synced, and
            // the pixels are read last. Reading earlier could show a half-drawn step.
            const auto shownNow = [] {
                for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
                WindowSystem::current().syncDisplay();
                return screenPixels(QRect(0, 0, 1920, 1080));
            };
            // Holds what the partial updates left behind. The pointer does not move between the
            // two pictures, so the full repaint should change no pixel.
            const QImage stepped = shownNow();
            runner.current()->repaint();
            QCOMPARE(stepped, shownNow());
            // Taken before the release, while the selection is still drawn. The top left quarter
            // of the screen contains all of it, as it ends at (510, 360).
            screenPixels(QRect(0, 0, 960, 540))
                .save(
                    QStringLiteral(QUIBRA_SCREENS_DIR "/scroll-selection-drag-%1.png").arg(frozen ? "frozen" : "live"));
            input.button(1, false);
        } else if (gesture == QLatin1String("escape")) {
            input.escape();
        } else {
            input.moveTo(300, 300);
            // Press and release at the same point leave a selection without any size, which has to
            // count as no selection.
            input.button(1, true);
            input.button(1, false);
        }
        QTRY_COMPARE(answers, 1);
        if (gesture == QLatin1String("drag")) {
            QVERIFY(answer);
            // From (210, 160) to (510, 360) is 300 by 200, and the scroll point is its centre: 210
            // + 150 = 360 and 160 + 100 = 260.
            QCOMPARE(answer->captureRect, QRectF(210, 160, 300, 200));
            QCOMPARE(answer->scrollPoint, QPointF(360, 260));
        } else {
            QVERIFY(!answer);
        }
        // The runner keeps its overlay object after the answer; it is hidden, not gone, so
        // current() can still be used here.
        QVERIFY(!runner.current()->isVisible());
    }

    // A backdrop grabbed on a worker: the overlay opens once it is handed
    // over; a request meanwhile is refused; a runner gone before the
    // hand-over is not touched by it.
    void theOverlayWaitsForABackdropGrabbedLater() {
        Input input;
        std::function<void(QImage)> handOver;
        // This form of backdrop gets a function to deliver the image with. The test stores that
        // function and so decides when the image arrives.
        auto runner = std::make_unique<ScrollSelectionOverlayRunner>(ScrollSelectionOverlayRunner::Backdrop(
            [&handOver](std::function<void(QImage)> deliver) { handOver = std::move(deliver); }));
        int answers = 0;
        // Starts out filled, so the later check for an empty answer can pass only if the callback
        // has overwritten it.
        std::optional<ScrollSelectionResult> answer = ScrollSelectionResult{};
        runner->select(ScrollingScreenshotManager::kHint, [&](std::optional<ScrollSelectionResult> result) {
            ++answers;
            answer = result;
        });
        // The backdrop is requested within select itself, so the deliver function is already here,
        // while no overlay exists yet.
        QVERIFY(handOver);
        QVERIFY(!runner->current());
        int refused = 0;
        runner->select(ScrollingScreenshotManager::kHint, [&refused](std::optional<ScrollSelectionResult> result) {
            if (!result) ++refused;
        });
        // Checked without running the event loop: the refusal is given before the second select
        // returns, and the first request stays pending.
        QCOMPARE(refused, 1);

        X11ScreenGrabber grabber;
        // Emptying handOver before the call lets the later check on it prove that the next select
        // asked for a new backdrop.
        std::exchange(handOver, {})(grabber.grabAllMonitors().image);
        QVERIFY(runner->current());
        QTRY_VERIFY(runner->current()->hasGrab());
        input.escape();
        QTRY_COMPARE(answers, 1);
        QVERIFY(!answer);

        // Gone while its backdrop is on the way.
        runner->select(ScrollingScreenshotManager::kHint,
                       [&answers](std::optional<ScrollSelectionResult>) { ++answers; });
        QVERIFY(handOver);
        // The request dies with its runner. The late delivery must neither crash nor call the
        // completion, so answers stays at the 1 from before.
        runner.reset();
        std::exchange(handOver, {})(QImage());
        QCOMPARE(answers, 1);
    }

    // Another program holds the keyboard: the overlay gives up after a short
    // while instead of staying on screen with nobody able to close it.
    void overlayGivesUpWithoutTheKeyboard() {
        // The keyboard grab belongs to this connection. If a check below returns early, the
        // destructor disconnects and the server drops the grab, so later tests are not blocked.
        Input other;
        xcb_grab_keyboard_reply_t *grab = xcb_grab_keyboard_reply(
            other.c,
            xcb_grab_keyboard(other.c, 1, other.root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        QVERIFY(grab && grab->status == XCB_GRAB_STATUS_SUCCESS);
        std::free(grab);
        ScrollSelectionOverlayRunner runner([] { return QImage(); });
        int answers = 0;
        // Filled at first for the same reason as in the test above: only the callback can empty
        // it.
        std::optional<ScrollSelectionResult> answer = ScrollSelectionResult{};
        runner.select(ScrollingScreenshotManager::kHint, [&](std::optional<ScrollSelectionResult> result) {
            ++answers;
            answer = result;
        });
        QTRY_COMPARE_WITH_TIMEOUT(answers, 1, 3000);
        QVERIFY(!answer);
        QVERIFY(!runner.current()->hasGrab());
        QVERIFY(!runner.current()->isVisible());
        xcb_ungrab_keyboard(other.c, XCB_CURRENT_TIME);
        // Makes sure that the server has processed the release before the next test asks for the
        // keyboard.
        other.sync();
    }

    // Esc during automatic capture stops it: "Cancelled.", the pointer back
    // where it was, the shield gone.
    void escapeStopsAutomaticCapture() {
        LogCapture log;
        SyntheticPageSpec spec;
        // Long enough that the page is still scrolling when Esc arrives; the offset check near the
        // end fails if it had already reached the bottom.
        spec.contentHeight = 6000;
        SyntheticPage page(spec);
        ScrollFixtureWindow window(page, QPoint(300, 200), 39);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        X11ScrollInput input;
        ScreenScrollFrameGrabber frames([] {
            return std::make_unique<X11ScreenGrabber>(
                X11ScreenGrabber::Options{{}, true, [](const MonitorInfo &) { return 1.0; }});
        });
        SteadyScrollClock clock;
        FixedSelection selector(ScrollSelectionResult::of(QRectF(300, 200, page.frameWidth(), page.frameHeight())));
        // The selector, grabber, input and clock are declared before the engine and so are
        // destroyed after it. Keep that order. No manual session is passed, as the mode is always
        // automatic.
        ScrollingScreenshotManager engine({[] { return ScrollCaptureMode::auto_; },
                                           [](Permission) { return true; },
                                           selector,
                                           frames,
                                           input,
                                           clock,
                                           {},
                                           nullptr});
        Input user;
        // A spot outside the page window, so the final position check can tell a restored pointer
        // from one left where the scrolling took place.
        user.moveTo(1500, 900);
        std::optional<ScrollOutcome<QImage>> outcome;
        // The spy is made before the capture begins, so the signal cannot be missed.
        QSignalSpy started(&engine, &ScrollingScreenshotManager::autoCaptureStarted);
        engine.capture({}, [&](ScrollOutcome<QImage> result) { outcome = result; });
        QVERIFY(started.wait(5000));
        // Waits for real movement, so that Esc interrupts the scrolling and not the preparation.
        QTRY_VERIFY(window.offset() > 0);
        user.escape();
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 5000);
        // Any cancellation would satisfy the outcome checks below; this line shows that it was the
        // Esc key that caused it.
        QVERIFY(!log.take().filter(QStringLiteral("auto capture — stopped by Esc")).isEmpty());
        QVERIFY(!outcome->ok());
        QVERIFY(outcome->error().isCancellation());
        QVERIFY(window.offset() < page.maxOffset());
        QCOMPARE(input.pointer().value_or(QPoint()), QPoint(1500, 900));
        // The shield is unmapped.
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(user.c, xcb_get_window_attributes(user.c, input.shieldWindow()), nullptr);
        // Asked over the test's own connection, this is the server's view of the window. A
        // destroyed shield would give no reply, so it has to be unmapped and still exist.
        QVERIFY(attributes);
        QCOMPARE(int(attributes->map_state), int(XCB_MAP_STATE_UNMAPPED));
        std::free(attributes);
    }

    // The whole Scroll Snip: selection by drag over a real scrolling window,
    // wheel clicks through XTEST, grabs through shared memory, the stitched
    // page pixel for pixel in a Scroll Snip record of the vault.
    void scrollSnipOfARealWindow() {
        LogCapture log;
        SyntheticPageSpec spec;
        spec.contentHeight = 1800;
        SyntheticPage page(spec);
        ScrollFixtureWindow window(page, QPoint(300, 200), 39);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QuickAccessFixture f;
        X11ScrollInput input;
        QVERIFY(input.isAvailable());
        ScreenScrollFrameGrabber frames([] {
            return std::make_unique<X11ScreenGrabber>(
                X11ScreenGrabber::Options{{}, true, [](const MonitorInfo &) { return 1.0; }});
        });
        SteadyScrollClock clock;
        ScrollSelectionOverlayRunner selector([] { return QImage(); });
        ScrollingScreenshotManager engine({[] { return ScrollCaptureMode::auto_; },
                                           [](Permission) { return true; },
                                           selector,
                                           frames,
                                           input,
                                           clock,
                                           {},
                                           nullptr});
        QSignalSpy handled(f.manager.get(), &QuickAccessOverlayManager::captureHandled);
        std::optional<ScrollOutcome<QImage>> outcome;
        Input user;
        user.moveTo(5, 5);
        // Only a successful image goes on to the manager, whose handling leads to the vault record
        // read below. The outcome is stored in either case, so a failure ends the wait at once.
        engine.capture({}, [&](ScrollOutcome<QImage> result) {
            outcome = result;
            if (result) f.manager->show(result.value(), true);
        });
        QTRY_VERIFY(selector.current() && selector.current()->hasGrab());
        // Through the snip, its stitching and its record, the main thread
        // answers every 100 ms (bounded far above that, for a loaded machine).
        // Timed from the selection on: the toolkit's first paint of the
        // full-screen overlay, before it, is the same for every capture.
        MainThreadPing ping(100);
        ping.watchStalls();
        user.drag(QPoint(300, 200), QPoint(300 + page.frameWidth(), 200 + page.frameHeight()));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 60000);
        // The conditional keeps error() from being read on an outcome that succeeded.
        QVERIFY2(outcome->ok(), qPrintable(outcome->ok() ? QString() : outcome->error().message));
        // Beside the Wayland test's figure for the same kind of page.
        qInfo("automatic Scroll Snip of a %d px page on X11: %.1f s scrolling, %.2f s per screen of %d px",
              page.content().height(), autoScrollSeconds(log.text()),
              autoScrollSeconds(log.text()) * page.frameHeight() / page.content().height(), page.frameHeight());
        QCOMPARE(window.offset(), page.maxOffset());
        QCOMPARE(opaqueFrame(outcome->value()), opaqueFrame(page.content()));
        // The pointer is back where the user left it.
        QCOMPARE(input.pointer().value_or(QPoint(-1, -1)), QPoint(300 + page.frameWidth(), 200 + page.frameHeight()));
        // The signal may have come while the outcome was awaited. QSignalSpy::wait counts only new
        // emissions and would then time out, so the count is looked at as well.
        QVERIFY(handled.wait(5000) || handled.count() > 0);
        f.settle();
        // Checked before front() is called, which is undefined on an empty container.
        QVERIFY(!f.vault.vault->records().empty());
        const CaptureHistoryRecord record = f.vault.vault->records().front();
        QCOMPARE(record.kind, CaptureHistoryKind::scrollSnip);
        // Compares the stored file, not the image in memory, so encoding and storage are covered
        // too. The decoder may pick another pixel format, hence opaqueFrame on both sides.
        QImage file = QImage::fromData(VaultFixture::readFile(record.filePath), "PNG");
        QCOMPARE(opaqueFrame(file), opaqueFrame(page.content()));
        const QStringList lines = log.take();
        QVERIFY(!lines.filter(QStringLiteral("px per wheel click")).isEmpty());
        QVERIFY(ping.settle());
        qInfo().noquote() << "longest main-thread lateness through the Scroll Snip:" << ping.longestLatenessMs()
                          << "ms";
        // The bound is 15 times the ping interval; on failure the message lists the recorded
        // stalls.
        QVERIFY2(ping.longestLatenessMs() < 1500, qPrintable(ping.stalls()));
    }

    // Manual capture of a real window scrolled by wheel clicks through XTEST:
    // the page pixel for pixel, no pixel of the outline or the panel in any
    // frame, clicks on the outline reaching the window below.
    void manualCaptureOfARealWindow() {
        LogCapture log;
        SyntheticPageSpec spec;
        spec.contentHeight = 1400;
        SyntheticPage page(spec);
        const QRect area(QPoint(300, 200), QSize(page.frameWidth(), page.frameHeight()));
        ClickCatcher catcher;
        // Shown before the page window, the catcher lies beneath it and sticks out by 20 px on
        // each side. The outline is drawn over that rim, which is where the click goes later.
        catcher.setGeometry(area.adjusted(-20, -20, 20, 20));
        catcher.show();
        QVERIFY(QTest::qWaitForWindowExposed(&catcher));
        ScrollFixtureWindow window(page, area.topLeft(), 39);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        X11ScrollInput input;
        ScreenScrollFrameGrabber screen([] {
            return std::make_unique<X11ScreenGrabber>(
                X11ScreenGrabber::Options{{}, true, [](const MonitorInfo &) { return 1.0; }});
        });
        // The session and the engine are both given this wrapper, so a frame is recorded whichever
        // of them asks for it.
        RecordingGrabber frames(screen);
        SteadyScrollClock clock;
        ManualCaptureSession manual({frames, input, clock, {}});
        FixedSelection selector(ScrollSelectionResult::of(QRectF(area)));
        ScrollingScreenshotManager engine({[] { return ScrollCaptureMode::manual; },
                                           [](Permission) { return true; },
                                           selector,
                                           frames,
                                           input,
                                           clock,
                                           {},
                                           &manual});
        std::optional<ScrollOutcome<QImage>> outcome;
        engine.capture({}, [&](ScrollOutcome<QImage> result) { outcome = result; });
        QTRY_VERIFY(manual.panel() && manual.outline());
        QVERIFY(QTest::qWaitForWindowExposed(manual.panel()));
        QVERIFY(QTest::qWaitForWindowExposed(manual.outline()));
        QTest::qWait(100);
        const QRect panelRect = manual.panel()->frameGeometry();
        // A panel overlapping the area would end up in the grabbed frames.
        QVERIFY(!panelRect.intersects(area));
        // A picture of the outline and the panel as the screen shows them.
        QDir().mkpath(QUIBRA_SCREENS_DIR);
        const QRect shot = area.united(panelRect).adjusted(-30, -30, 30, 30);
        const QImage desktop = screenPixels(shot);
        desktop.save(QStringLiteral(QUIBRA_SCREENS_DIR "/scroll-manual-outline-x11.png"));
        // The point 2 px left of the area at half its height, relative to the picture. With the
        // area at x = 300 and the panel not further left, the picture starts at 270, so the ring
        // is at 298 - 270 = 28.
        const QPoint ring = area.topLeft() + QPoint(-2, area.height() / 2) - shot.topLeft();
        // The mask drops the alpha byte, so only red, green and blue are compared.
        QCOMPARE(desktop.pixel(ring) & 0xffffff, RegionOutlineWindow::strokeColor().rgb() & 0xffffff);
        // The area itself is the page's, the ring's outside the catcher's.
        QCOMPARE(desktop.copy(QRect(area.topLeft() - shot.topLeft(), area.size())), opaqueFrame(page.frame(0)));
        // Two pixels further out, at x = 296 on the screen, the catcher's own colour has to show,
        // which limits how wide the outline may be.
        QCOMPARE(desktop.pixel(ring - QPoint(2, 0)) & 0xffffff, qRgb(250, 250, 250) & 0xffffff);

        Input user;
        // The same point that showed the outline's colour above. The press has to pass through the
        // outline to the catcher.
        user.moveTo(area.left() - 2, area.top() + area.height() / 2);
        user.button(1, true);
        user.button(1, false);
        QTRY_COMPARE(catcher.presses, 1);

        // The click is sent to the button inside Qt, so the real pointer does not move, and the
        // state can be checked right after it.
        QTest::mouseClick(manual.panel()->primaryButton(), Qt::LeftButton);  // Start Capture
        QCOMPARE(manual.state(), ManualCaptureSession::State::capturing);
        // The server sends wheel clicks to the window under the pointer, so it has to be over the
        // page.
        user.moveTo(area.center().x(), area.center().y());
        QElapsedTimer budget;
        budget.start();
        // The time limit turns a page that has stopped scrolling into a failed offset check
        // instead of an endless loop.
        while (window.offset() < page.maxOffset() && budget.elapsed() < 30000) {
            user.button(5, true);
            user.button(5, false);
            // With 25 ms of settling in each button call, a wheel click takes at least 200 ms,
            // which leaves time for frames to be grabbed between steps so that they overlap.
            QTest::qWait(150);
        }
        QCOMPARE(window.offset(), page.maxOffset());
        // Done once the capture has grabbed the page's end, however long a
        // busy machine takes to paint it and grab it.
        const auto endGrabbed = [&] {
            // The lock is held for one look only and released between polls; otherwise the grabber
            // could not add the frame being waited for.
            std::lock_guard lock(frames.mutex);
            return !frames.frames.empty() && offsetShowing(page, frames.frames.back()) == page.maxOffset();
        };
        QTRY_VERIFY_WITH_TIMEOUT(endGrabbed(), 30000);
        manual.panel()->primaryTapped();  // Done
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 30000);
        QVERIFY2(outcome->ok(), qPrintable(outcome->ok() ? QString() : outcome->error().message));
        QCOMPARE(opaqueFrame(outcome->value()), opaqueFrame(page.content()));
        {
            std::lock_guard lock(frames.mutex);
            QVERIFY(frames.frames.size() > 5);
            // An offset of -1 means that the frame matches no position of the page, as it would
            // with a piece of the outline or panel in it.
            for (const QImage &frame : frames.frames) QVERIFY(offsetShowing(page, frame) >= 0);
        }
        QVERIFY(!manual.panel() && !manual.outline());
        QVERIFY(!log.take().filter(QStringLiteral("scroll snip complete in")).isEmpty());
    }

    // The desktop closes the panel (the window manager's close, Alt+F4):
    // the request ends as cancelled, once, and the next one is taken.
    void panelClosedByTheDesktopCancels() {
        X11ScrollInput input;
        ScreenScrollFrameGrabber screen([] {
            return std::make_unique<X11ScreenGrabber>(
                X11ScreenGrabber::Options{{}, true, [](const MonitorInfo &) { return 1.0; }});
        });
        SteadyScrollClock clock;
        ManualCaptureSession manual({screen, input, clock, {}});
        // No page window is needed under this area, because the request is cancelled before any
        // capture starts.
        FixedSelection selector(ScrollSelectionResult::of(QRectF(400, 300, 300, 200)));
        ScrollingScreenshotManager engine({[] { return ScrollCaptureMode::manual; },
                                           [](Permission) { return true; },
                                           selector,
                                           screen,
                                           input,
                                           clock,
                                           {},
                                           &manual});
        // A list and not an optional, so that a second answer would be noticed.
        std::vector<ScrollOutcome<QImage>> outcomes;
        engine.capture({}, [&](ScrollOutcome<QImage> result) { outcomes.push_back(result); });
        QTRY_VERIFY(manual.panel());
        QVERIFY(QTest::qWaitForWindowExposed(manual.panel()));
        const xcb_window_t panel = xcb_window_t(manual.panel()->winId());
        Input desktop;
        // Interns the name, creating the atom if it does not exist yet. A failed request gives
        // XCB_ATOM_NONE, and freeing the null reply is harmless.
        auto atom = [&](const char *name) {
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
                desktop.c, xcb_intern_atom(desktop.c, 0, uint16_t(std::strlen(name)), name), nullptr);
            const xcb_atom_t out = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
            return out;
        };
        // This is the message a window manager sends to ask a window to close: type WM_PROTOCOLS,
        // WM_DELETE_WINDOW as the first value and a timestamp as the second.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = panel;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server delivers the event to the client that created the
        // window, here the Qt connection of this same process.
        xcb_send_event(desktop.c, 0, panel, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
        desktop.sync();
        QTRY_COMPARE(outcomes.size(), size_t(1));
        QVERIFY(outcomes[0].error().isCancellation());
        QTRY_VERIFY(!manual.panel() && !manual.outline());
        QVERIFY(!engine.isRunning());
        // Flushes work that is still queued, then events, so that a late second outcome would have
        // arrived before the count is checked again.
        manual.drainQueue();
        QCoreApplication::processEvents();
        QCOMPARE(outcomes.size(), size_t(1));
    }
};

#include "testing/TestMain.h"
// The moc include after this line has to stay: the test class is declared in a source file, and
// its meta-object code, from which Qt Test learns the slots to run, comes from there.
QUIBRA_TEST_MAIN(TestScrollSnipX11)
#include "tst_scroll_snip_x11.moc"
