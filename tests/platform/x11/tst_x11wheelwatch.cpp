#include "platform/x11/X11ScrollInput.h"
#include "platform/x11/X11WheelWatch.h"

#include <QTest>

#include <atomic>

// Runs on the test session's Xvfb: the wheel is turned through XTEST, as a
// mouse would, and seen through the server's raw events.
class TestX11WheelWatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each click is reported once, with the way the wheel turned; none
    // between stop() and the next start().
    void wheelClicksAreReportedWhileWatched() {
        X11WheelWatch watch;
        QVERIFY2(watch.isAvailable(), qPrintable(watch.unavailableReason()));
        X11ScrollInput input;
        QVERIFY(input.isAvailable());
        input.movePointer(QPoint(200, 200));
        std::atomic<int> turns{0}, down{0}, up{0};
        const auto count = [&](WheelWatch::Turn turn) {
            if (turn == WheelWatch::Turn::down) ++down;
            if (turn == WheelWatch::Turn::up) ++up;
            ++turns;
        };
        QVERIFY(watch.start(count));
        input.wheel(1);
        input.wheel(-1);
        QTRY_COMPARE(turns.load(), 2);
        QCOMPARE(down.load(), 1);
        QCOMPARE(up.load(), 1);
        watch.stop();
        input.wheel(3);
        QVERIFY(watch.start(count));
        input.wheel(4);
        // The last click comes after all the others: once it is counted,
        // nothing from before is still on its way.
        QTRY_COMPARE(turns.load(), 6);
        input.wheel(1);
        QTRY_COMPARE(turns.load(), 7);
        QCOMPARE(down.load(), 6);
        watch.stop();
    }

    void missingDisplayIsUnavailable() {
        X11WheelWatch watch(":4242");
        QVERIFY(!watch.isAvailable());
        QVERIFY(!watch.unavailableReason().isEmpty());
        QVERIFY(!watch.start([](WheelWatch::Turn) {}));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestX11WheelWatch)
#include "tst_x11wheelwatch.moc"
