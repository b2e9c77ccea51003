#include "support/IdleMemoryTrim.h"

#include "support/ResidentCodePages.h"
#include "support/WarmBlocks.h"
#include "support/WorkerPool.h"

#include <QThreadPool>

#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

IdleMemoryTrim::IdleMemoryTrim(QObject *parent, Trim trim, int quietMs, int lateMs, int warmMs, Trim settledTrim)
    : QObject(parent), m_trim(std::move(trim)), m_settledTrim(std::move(settledTrim)) {
    const bool standard = !m_trim;
    if (standard) {
        m_trim = [] { WorkerPool::start(&IdleMemoryTrim::trimNow); };
        m_settledTrim = [] { WorkerPool::start(&IdleMemoryTrim::trimSettled); };
    } else if (!m_settledTrim) {
        m_settledTrim = m_trim;
    }
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietMs);
    m_late.setSingleShot(true);
    m_late.setInterval(lateMs);
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        (std::exchange(m_launching, false) ? m_settledTrim : m_trim)();
        m_late.start();
    });
    m_warm.setSingleShot(true);
    m_warm.setInterval(warmMs);
    connect(&m_late, &QTimer::timeout, this, [this] {
        m_settledTrim();
        m_warm.start();
    });
    connect(&m_warm, &QTimer::timeout, this, [this, standard] {
        if (standard)
            WorkerPool::start(&IdleMemoryTrim::releaseWarmAndTrim);
        else
            m_trim();
    });
}

void IdleMemoryTrim::workDone() {
    m_late.stop();
    m_warm.stop();
    m_quiet.start();
}

void IdleMemoryTrim::launchDone() {
    m_launching = true;
    workDone();
}

void IdleMemoryTrim::releaseWarmAndTrim() {
    WarmBlocks::shared().releaseIfQuiet(std::chrono::milliseconds(kWarmMs - 5000));
    trimNow();
}

void IdleMemoryTrim::trimNow() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void IdleMemoryTrim::trimSettled() {
    trimNow();
    ResidentCodePages::release();
}
