/*
 * Arms a single-shot timer for the coming midnight and passes its timeout on as dayChanged(),
 * after which schedule() must be called again.
 */
#include "vault-window/VaultDayClock.h"

#include <algorithm>

VaultDayClock::VaultDayClock(std::function<QDateTime()> clock, NextMidnight nextMidnight, QObject *parent)
    : QObject(parent), m_clock(std::move(clock)), m_nextMidnight(std::move(nextMidnight)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &VaultDayClock::dayChanged);
}

void VaultDayClock::schedule() {
    const QDateTime current = now();
    // Ten seconds before midnight this is 10000 and the timer runs 11 seconds.
    const qint64 ms = current.msecsTo(m_nextMidnight(current));
    // A second past midnight, so the new day has surely begun.
    m_timer.start(int(std::clamp<qint64>(ms + 1000, 1000, 24LL * 3600 * 1000 + 1000)));
}
