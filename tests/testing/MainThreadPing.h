#pragma once

// How long the main thread went without running its event loop: a timer
// ticks every 50 ms, and the longest gap between two ticks is kept. For
// tests that a hostile input never holds the app up.

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>

class MainThreadPing {
public:
    MainThreadPing() {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestGap = std::max(m_longestGap, m_clock.elapsed() - m_lastTick);
            m_lastTick = m_clock.elapsed();
        });
        m_timer.start(50);
    }
    // Waits for two more ticks, so the gaps cover whatever ran before.
    bool settle() {
        const qint64 after = m_lastTick;
        return QTest::qWaitFor([&] { return m_lastTick > after + 60; }, 10000);
    }
    qint64 longestGapMs() const { return m_longestGap; }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_lastTick = 0;
    qint64 m_longestGap = 0;
};
