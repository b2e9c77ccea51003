#pragma once

// The main thread's beats: from start(), a timer ticks every 20 ms and the
// time of each tick is kept. A test that a long wait runs off the main thread
// checks that beats came while the wait was still under way; waiting on the
// main thread, the first beat would come only after it.

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>

#include <algorithm>

class MainThreadBeats {
public:
    MainThreadBeats() {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_beats.append(m_since.elapsed()); });
    }
    void start() {
        m_timer.start();
        m_since.start();
    }
    // Milliseconds since start().
    qint64 elapsed() const { return m_since.elapsed(); }
    // How many beats came in the first `ms` after start().
    qsizetype before(qint64 ms) const {
        return std::count_if(m_beats.begin(), m_beats.end(), [ms](qint64 at) { return at < ms; });
    }
    QString firstBeatText() const { return QStringLiteral("first beat after %1ms").arg(m_beats.value(0, -1)); }

private:
    QElapsedTimer m_since;
    QTimer m_timer;
    QList<qint64> m_beats;
};
