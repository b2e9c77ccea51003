#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>

// Notes the longest gap between ticks of a 1 ms timer on the main thread:
// how long the event loop was kept from running while it lives (or between
// restart() and the last tick). With the gap it keeps the CPU time the main
// thread itself spent in it: a long gap with little CPU is the thread
// waiting for a core or a lock, not work of ours on the main thread.
struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    double longest = 0;      // ms
    double longestBusy = 0;  // ms of main-thread CPU within the longest gap
    qint64 last = 0;
    qint64 lastCpu = 0;
    StallMeter() {
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            const double gap = (now - last) / 1e6;
            if (gap > longest) {
                longest = gap;
                longestBusy = (cpu - lastCpu) / 1e6;
            }
            last = now;
            lastCpu = cpu;
        });
        restart();
        timer.start();
    }
    void restart() {
        longest = longestBusy = 0;
        clock.start();
        last = 0;
        lastCpu = threadCpuNs();
    }
    static qint64 threadCpuNs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
};
