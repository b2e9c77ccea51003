#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

// Runs the event loop in short slices until `done` holds or `timeoutMs`
// passes; false on the timeout. `napUs` sleeps between slices so the
// polling itself doesn't take a core from the work being timed.
inline bool benchWaitFor(const std::function<bool()> &done, int timeoutMs, int sliceMs = 10, int napUs = 2000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
        QThread::usleep(static_cast<unsigned long>(napUs));
    }
    return true;
}
