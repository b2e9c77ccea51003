// The watchdog reports a main thread that did not get back to its event loop
// for longer than the threshold, once per stall, with the stack it was stuck
// in; shorter work goes unreported.
#include "support/MainThreadWatchdog.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <thread>
#include <vector>

namespace {

// Keeps the thread busy (not asleep: a stall is work as often as a wait).
void busyFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    volatile unsigned sink = 0;
    while (clock.elapsed() < ms) sink = sink + 1;
}

}  // namespace

class TestMainThreadWatchdog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reportsEachLongStallWithItsStack() {
        std::vector<MainThreadWatchdog::Stall> stalls;
        MainThreadWatchdog watchdog([&](const MainThreadWatchdog::Stall &stall) { stalls.push_back(stall); }, 250);
        // Work in short pieces, each well under the threshold: no report.
        for (int i = 0; i < 5; ++i) {
            bool ran = false;
            QTimer::singleShot(0, this, [&] {
                busyFor(60);
                ran = true;
            });
            QTRY_VERIFY(ran);
        }
        // One long stall, then one in a sleep.
        QTimer::singleShot(0, this, [] { busyFor(600); });
        QTRY_COMPARE_WITH_TIMEOUT(stalls.size(), size_t(1), 10000);
        QTimer::singleShot(0, this, [] { std::this_thread::sleep_for(std::chrono::milliseconds(450)); });
        QTRY_COMPARE_WITH_TIMEOUT(stalls.size(), size_t(2), 10000);
        // A marker well after both: nothing else was reported.
        bool marker = false;
        QTimer::singleShot(100, this, [&] { marker = true; });
        QTRY_VERIFY(marker);
        QCOMPARE(stalls.size(), size_t(2));
        QVERIFY2(stalls[0].ms >= 550 && stalls[1].ms >= 400,
                 qPrintable(QStringLiteral("%1 ms, %2 ms").arg(stalls[0].ms).arg(stalls[1].ms)));
        // The stacks go through the timer's dispatch in Qt (whose library
        // exports its names) and the sleep.
        for (const auto &stall : stalls) {
            QVERIFY(!stall.stack.isEmpty());
            QVERIFY2(stall.stack.join('\n').contains(QStringLiteral("QObject::event")) ||
                         stall.stack.join('\n').contains(QStringLiteral("QCoreApplication")),
                     qPrintable(stall.stack.join('\n')));
        }
        QVERIFY2(stalls[1].stack.join('\n').contains(QStringLiteral("nanosleep")),
                 qPrintable(stalls[1].stack.join('\n')));
        const QString text = MainThreadWatchdog::logText(stalls[0]);
        QVERIFY(text.startsWith(QStringLiteral("main thread stall \u2014 %1ms\n    ").arg(stalls[0].ms)));
    }

    void enabledInDebugBuildsOrWhenAsked() {
        qputenv("QUIBRA_STALL_WATCHDOG", "1");
        QVERIFY(MainThreadWatchdog::enabledHere());
        qputenv("QUIBRA_STALL_WATCHDOG", "0");
        QVERIFY(!MainThreadWatchdog::enabledHere());
        qunsetenv("QUIBRA_STALL_WATCHDOG");
#ifdef NDEBUG
        QVERIFY(!MainThreadWatchdog::enabledHere());
#else
        QVERIFY(MainThreadWatchdog::enabledHere());
#endif
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestMainThreadWatchdog)
#include "tst_main_thread_watchdog.moc"
