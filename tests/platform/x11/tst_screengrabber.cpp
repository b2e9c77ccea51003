/*
 * Grabs windows of known solid colours from a real X server and checks the pixels that come back.
 * Each test places its windows first, then asks a grabber for a still picture or a stream and
 * compares regions of the result, in image coordinates, with the colours. Stills, streams of an
 * area and streams of a single window are covered; the first and last also run with shared memory
 * on and off. The windows last as long as their test's scope, so they must stay alive until the
 * last grab that should show them.
 */
#include "platform/MonitorLayout.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "testing/XcbSolidWindow.h"

#include <QTest>

// Real grabs of the test session's Xvfb screen (1920x1080, depth 24).
class TestScreenGrabber : public QObject {
    Q_OBJECT

    static bool allPixels(const QImage &image, const QRect &rect, QRgb rgb) {
        // QRect's bottom and right are the last row and column inside it, hence the inclusive
        // bounds: a height of 40 from 0 ends at row 39. An empty rectangle gives true, and the
        // rectangle must lie within the image.
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                // Only the low 24 bits count: the colours are written without alpha, while pixel()
                // returns a value with an alpha byte on top.
                if ((image.pixel(x, y) & 0xffffff) != (rgb & 0xffffff)) return false;
            }
        }
        return true;
    }

private Q_SLOTS:
    void monitorListCoversTheScreen() {
        X11ScreenGrabber grabber;
        // The constructor has no result to test, so a failed set-up is looked for in the last
        // error.
        QVERIFY2(grabber.lastError().ok(), qPrintable(grabber.lastError().cause));
        const MonitorList monitors = grabber.monitors();
        QCOMPARE(monitors.size(), 1);
        QCOMPARE(monitors.first().geometry, QRect(0, 0, 1920, 1080));
        QVERIFY(monitors.first().primary);
        QVERIFY(!monitors.first().name.isEmpty());
    }

    void areaGrabShowsTheWindowsThere_data() {
        QTest::addColumn<bool>("sharedMemory");
        QTest::newRow("shared memory") << true;
        QTest::newRow("get_image") << false;
    }
    void areaGrabShowsTheWindowsThere() {
        QFETCH(bool, sharedMemory);
        XcbSolidWindow under(QRect(100, 100, 200, 150), 0x3366cc);
        // Covers the lower right corner of the first window, from (250, 200) on, so the grab must
        // also get the stacking right.
        XcbSolidWindow over(QRect(250, 200, 100, 100), 0x22aa44);
        QVERIFY(under.ok() && over.ok());
        X11ScreenGrabber grabber({{}, sharedMemory, [](const MonitorInfo &) { return 2.0; }});

        const QImage image = grabber.grab(GrabTarget::ofArea(QRect(100, 100, 300, 250)));
        QVERIFY2(!image.isNull(), qPrintable(grabber.lastError().cause));
        // The ratio of 2 only labels the image; it still has one pixel for each screen pixel,
        // 300x250.
        QCOMPARE(image.size(), QSize(300, 250));
        QCOMPARE(image.devicePixelRatio(), 2.0);
        QVERIFY(allPixels(image, QRect(0, 0, 150, 100), 0x3366cc));
        // The area starts at (100, 100), so the upper window's (250, 200) lands at (150, 100) in
        // the image.
        QVERIFY(allPixels(image, QRect(150, 100, 100, 100), 0x22aa44));

        // An area reaching past the screen is clipped to it; one beside it
        // gives nothing and says why.
        const QImage corner = grabber.grab(GrabTarget::ofArea(QRect(1900, 1060, 100, 100)));
        // 1920 - 1900 and 1080 - 1060 leave 20 pixels each way.
        QCOMPARE(corner.size(), QSize(20, 20));
        QVERIFY(grabber.grab(GrabTarget::ofArea(QRect(2000, 0, 10, 10))).isNull());
        QCOMPARE(grabber.lastError().code, GrabError::Code::outsideScreen);
    }

    void fullDisplayAndFrozenDesktop() {
        XcbSolidWindow marker(QRect(0, 0, 40, 40), 0xff00ff);
        X11ScreenGrabber grabber;
        const QImage full = grabber.grabFullDisplay();
        QCOMPARE(full.size(), QSize(1920, 1080));
        QVERIFY(allPixels(full, QRect(0, 0, 40, 40), 0xff00ff));
        // With a single monitor the snapshot of all of them has the same bounds and size as the
        // full display.
        const DesktopSnapshot snapshot = grabber.grabAllMonitors();
        QCOMPARE(snapshot.bounds, QRect(0, 0, 1920, 1080));
        QCOMPARE(snapshot.image.size(), QSize(1920, 1080));
        QCOMPARE(snapshot.monitors, grabber.monitors());
    }

    void streamFollowsChangesAndReusesItsBuffer() {
        XcbSolidWindow window(QRect(400, 400, 64, 64), 0x101010);
        X11ScreenGrabber grabber;
        auto stream = grabber.openStream(GrabTarget::ofArea(QRect(400, 400, 64, 64)), false);
        QVERIFY(stream);
        const QImage first = stream->grabFrame();
        // Both frames lie in the same memory, so the first has to be checked before the next grab
        // overwrites it.
        QVERIFY(allPixels(first, first.rect(), 0x101010));
        const uchar *memory = first.constBits();
        window.fill(0xeeeeee);
        const QImage second = stream->grabFrame();
        QVERIFY(allPixels(second, second.rect(), 0xeeeeee));
        QCOMPARE(second.constBits(), memory);
        QCOMPARE(second.devicePixelRatio(), 1.0);
    }

    // Preparing has the server fill the stream's memory ahead of need; the
    // first grab afterwards shows the screen as it is then.
    void preparedStreamGrabsTheScreenAsItIsThen() {
        XcbSolidWindow window(QRect(400, 400, 64, 64), 0x101010);
        X11ScreenGrabber grabber;
        QVERIFY(grabber.opensStreamsSilently());
        // The area begins 20 pixels left of the window and 10 above it, which puts the window at
        // (20, 10) in the frame.
        auto stream = grabber.openStream(GrabTarget::ofArea(QRect(380, 390, 301, 107)), false);
        QVERIFY(stream);
        stream->prepare();
        // The colour changes between preparing and grabbing, so a frame served from the prepared
        // contents would still show 0x101010.
        window.fill(0xeeeeee);
        const QImage frame = stream->grabFrame();
        QCOMPARE(frame.size(), QSize(301, 107));
        QVERIFY(allPixels(frame, QRect(20, 10, 64, 64), 0xeeeeee));
    }

    // A window is read from its own storage: a window above it does not show,
    // and a resize gives frames of the new size. A window that goes away ends
    // the stream with windowGone.
    void windowStreamShowsTheWholeWindow_data() { areaGrabShowsTheWindowsThere_data(); }
    void windowStreamShowsTheWholeWindow() {
        QFETCH(bool, sharedMemory);
        XcbSolidWindow target(QRect(600, 100, 160, 120), 0xcc3311);
        // Lies wholly within the target's area. If the stream read the screen instead of the
        // window, this blue would appear from (20, 20) in the frame.
        XcbSolidWindow cover(QRect(620, 120, 60, 60), 0x0000ff);
        X11ScreenGrabber grabber({{}, sharedMemory, {}});
        auto stream = grabber.openStream(GrabTarget::ofWindow(target.window), false);
        QVERIFY(stream);
        QImage frame = stream->grabFrame();
        QVERIFY2(!frame.isNull(), qPrintable(stream->lastError().cause));
        QCOMPARE(frame.size(), QSize(160, 120));
        QVERIFY(allPixels(frame, frame.rect(), 0xcc3311));

        target.resize(90, 70);
        target.fill(0xcc3311);
        // The stream is not opened again: the one opened at 160x120 has to notice the new size by
        // itself.
        frame = stream->grabFrame();
        QCOMPARE(frame.size(), QSize(90, 70));
        QVERIFY(allPixels(frame, frame.rect(), 0xcc3311));

        target.destroy();
        QVERIFY(stream->grabFrame().isNull());
        QCOMPARE(stream->lastError().code, GrabError::Code::windowGone);
    }

    void cursorIsDrawnOnlyWhenAsked() {
        XcbSolidWindow window(QRect(800, 500, 100, 100), 0xffffff);
        // Puts the pointer in the middle of the white window, at (50, 50) of the grabbed area. The
        // top 20 rows, checked last, are then at least 30 pixels away from it.
        window.warpPointer(850, 550);
        X11ScreenGrabber grabber;
        const QRect area(800, 500, 100, 100);
        const QImage plain = grabber.grab(GrabTarget::ofArea(area), false);
        const QImage withCursor = grabber.grab(GrabTarget::ofArea(area), true);
        QVERIFY(allPixels(plain, plain.rect(), 0xffffff));
        QVERIFY(!allPixels(withCursor, withCursor.rect(), 0xffffff));
        // Only pixels near the pointer change.
        QVERIFY(allPixels(withCursor, QRect(0, 0, 100, 20), 0xffffff));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestScreenGrabber)
#include "tst_screengrabber.moc"
