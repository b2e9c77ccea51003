#include "support/BackgroundWarmUp.h"
#include "support/WorkerPool.h"

#include <QCoreApplication>
#include <QThreadPool>

void BackgroundWarmUp::start() {
    if (m_started) return;
    m_started = true;
    WorkerPool::start([this] {
        m_work();
        QMetaObject::invokeMethod(
            qApp, [this] { finished(); }, Qt::QueuedConnection);
    });
}

void BackgroundWarmUp::whenDone(QObject *context, std::function<void()> then) {
    if (m_done || !m_started) {
        then();
        return;
    }
    m_waiting.emplace_back(context, std::move(then));
}

void BackgroundWarmUp::finished() {
    m_done = true;
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto &[context, then] : waiting) {
        if (context) then();
    }
}
