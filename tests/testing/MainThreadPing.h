#pragma once

// How long the main thread went without running its event loop: a timer
// ticks every `intervalMs` (50 ms unless told), and the longest gap between
// two ticks is kept; its lateness is the gap beyond the interval. For tests
// that a hostile input or long work never holds the app up. With a watchdog
// beside it (the app's own, see support/MainThreadWatchdog.h), a stall also
// brings the stack it happened in for the failure message.

#include "support/MainThreadWatchdog.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

class MainThreadPing {
public:
    explicit MainThreadPing(int intervalMs = 50) : m_interval(intervalMs) {
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestGap = std::max(m_longestGap, m_clock.elapsed() - m_lastTick);
            m_lastTick = m_clock.elapsed();
        });
        m_timer.start(intervalMs);
    }
    // Waits for two more ticks, so the gaps cover whatever ran before.
    bool settle() {
        const qint64 after = m_lastTick;
        return QTest::qWaitFor([&] { return m_lastTick > after + m_interval + 10; }, 10000);
    }
    qint64 longestGapMs() const { return m_longestGap; }
    // How much later than asked the latest tick came, at worst.
    qint64 longestLatenessMs() const { return std::max<qint64>(0, m_longestGap - m_interval); }

    // Records the stalls over `thresholdMs` with their stacks from now on.
    void watchStalls(int thresholdMs = MainThreadWatchdog::kDefaultThresholdMs) {
        m_watchdog = std::make_unique<MainThreadWatchdog>(
            [this](const MainThreadWatchdog::Stall &stall) { m_stalls << MainThreadWatchdog::logText(stall); },
            thresholdMs);
    }
    // The stalls seen, each as the log shows it.
    QString stalls() const { return m_stalls.join(QLatin1Char('\n')); }

private:
    int m_interval;
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_lastTick = 0;
    qint64 m_longestGap = 0;
    std::unique_ptr<MainThreadWatchdog> m_watchdog;
    QStringList m_stalls;
};
