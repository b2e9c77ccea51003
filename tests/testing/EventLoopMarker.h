#pragma once

#include <QCoreApplication>
#include <QTest>

#include <memory>

// For tests that check that something did NOT happen: posts a queued call to
// the end of the main thread's event queue and waits until it has run. Queued
// calls run in the order they were posted, so every call queued before it
// (the one that must not do anything, too) has run by then. A bare qWait()
// proves nothing on a slow machine.
inline bool runQueuedCallsPostedSoFar(int timeoutMs = 5000) {
    auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([reached] { return *reached; }, timeoutMs);
}
