// The watchdog reports a main thread that did not get back to its event loop
// for longer than the threshold, once per stall, with the stack it was stuck
// in; shorter work goes unreported.
#include "support/MainThreadWatchdog.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <iterator>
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
        const auto longOnes = [&](qint64 atLeast) {
            return std::count_if(stalls.begin(), stalls.end(),
                                 [&](const MainThreadWatchdog::Stall &s) { return s.ms >= atLeast; });
        };
        // Work in short pieces, each well under the threshold: nothing as
        // long as a real stall (a loaded machine may still hold the thread
        // past the threshold now and then; that is a stall too).
        for (int i = 0; i < 5; ++i) {
            bool ran = false;
            QTimer::singleShot(0, this, [&] {
                busyFor(60);
                ran = true;
            });
            QTRY_VERIFY(ran);
        }
        QCOMPARE(longOnes(550), 0);
        // One long stall at work, then one asleep: one report each, when the
        // loop runs again.
        QTimer::singleShot(0, this, [] { busyFor(600); });
        QTRY_COMPARE_WITH_TIMEOUT(longOnes(550), 1, 10000);
        QTimer::singleShot(0, this, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); });
        QTRY_COMPARE_WITH_TIMEOUT(longOnes(550), 2, 10000);
        std::vector<MainThreadWatchdog::Stall> found;
        std::copy_if(stalls.begin(), stalls.end(), std::back_inserter(found),
                     [](const MainThreadWatchdog::Stall &s) { return s.ms >= 550; });
        const MainThreadWatchdog::Stall busy = found[0];
        const MainThreadWatchdog::Stall asleep = found[1];
        // The stacks go through the timer's dispatch in Qt (whose library
        // exports its names), and the sleep's through the sleep.
        for (const auto &stall : {busy, asleep}) {
            const QString stack = stall.stack.join('\n');
            QVERIFY2(
                stack.contains(QStringLiteral("QObject::event")) || stack.contains(QStringLiteral("QCoreApplication")),
                qPrintable(stack));
        }
        QVERIFY2(asleep.stack.join('\n').contains(QStringLiteral("nanosleep")), qPrintable(asleep.stack.join('\n')));
        // The long sleep is looked at again while it lasts (the second look
        // is due at 500 ms; the sleep leaves a second of slack for a
        // watcher kept waiting on a loaded machine), each look in the sleep.
        QVERIFY2(!asleep.laterLooks.isEmpty(), qPrintable(MainThreadWatchdog::logText(asleep)));
        for (const auto &look : asleep.laterLooks) {
            QVERIFY2(look.atMs >= 500 && look.stack.join('\n').contains(QStringLiteral("nanosleep")),
                     qPrintable(MainThreadWatchdog::logText(asleep)));
        }
        // Where the time went tells work from a wait, and a loaded machine
        // from either: the busy thread never sleeps, the sleeping one spends
        // its 1500 ms asleep, however long it then waits for a CPU.
        QVERIFY2(busy.blockedMs >= 0 && busy.blockedMs < 200, qPrintable(MainThreadWatchdog::logText(busy)));
        QVERIFY2(busy.onCpuMs + busy.waitingForCpuMs >= 400, qPrintable(MainThreadWatchdog::logText(busy)));
        QVERIFY2(asleep.blockedMs >= 400, qPrintable(MainThreadWatchdog::logText(asleep)));
        QVERIFY2(asleep.onCpuMs < 200, qPrintable(MainThreadWatchdog::logText(asleep)));
        const QString text = MainThreadWatchdog::logText(busy);
        QVERIFY2(text.startsWith(QStringLiteral("main thread stall \u2014 %1ms (on a CPU %2ms, waiting for a CPU %3ms, "
                                                "blocked %4ms)\n    ")
                                     .arg(busy.ms)
                                     .arg(busy.onCpuMs)
                                     .arg(busy.waitingForCpuMs)
                                     .arg(busy.blockedMs)),
                 qPrintable(text));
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

    void thresholdFromTheEnvironment_data() {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<int>("threshold");
        QTest::newRow("unset") << QByteArray() << MainThreadWatchdog::kDefaultThresholdMs;
        QTest::newRow("100") << QByteArray("100") << 100;
        QTest::newRow("too short") << QByteArray("5") << MainThreadWatchdog::kDefaultThresholdMs;
        QTest::newRow("not a number") << QByteArray("fast") << MainThreadWatchdog::kDefaultThresholdMs;
    }
    void thresholdFromTheEnvironment() {
        QFETCH(QByteArray, setting);
        QFETCH(int, threshold);
        if (setting.isNull())
            qunsetenv("QUIBRA_STALL_MS");
        else
            qputenv("QUIBRA_STALL_MS", setting);
        QCOMPARE(MainThreadWatchdog::thresholdHere(), threshold);
        qunsetenv("QUIBRA_STALL_MS");
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestMainThreadWatchdog)
#include "tst_main_thread_watchdog.moc"
