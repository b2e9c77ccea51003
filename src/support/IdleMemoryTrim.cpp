#include "support/IdleMemoryTrim.h"

#include <QThreadPool>

#ifdef __GLIBC__
#include <malloc.h>
#endif

IdleMemoryTrim::IdleMemoryTrim(QObject *parent, Trim trim, int quietMs, int lateMs)
    : QObject(parent), m_trim(std::move(trim)) {
    if (!m_trim) m_trim = [] { QThreadPool::globalInstance()->start(&IdleMemoryTrim::trimNow); };
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietMs);
    m_late.setSingleShot(true);
    m_late.setInterval(lateMs);
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        m_trim();
        m_late.start();
    });
    connect(&m_late, &QTimer::timeout, this, [this] { m_trim(); });
}

void IdleMemoryTrim::workDone() {
    m_late.stop();
    m_quiet.start();
}

void IdleMemoryTrim::trimNow() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
