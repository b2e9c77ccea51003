#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// Notes the longest gap between ticks of a 1 ms timer on the main thread:
// how long the event loop was kept from running while it lives.
struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    double longest = 0;
    qint64 last = 0;
    StallMeter() {
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, (now - last) / 1e6);
            last = now;
        });
        clock.start();
        timer.start();
    }
};
