#include "platform/multimedia/StalledPlaybackWatch.h"

#include <cstdlib>

StalledPlaybackWatch::Step StalledPlaybackWatch::sample(qint64 nowMs, bool playing, qint64 positionMs) {
    if (!playing) {
        restart();
        return Step::wait;
    }
    // A seek moves the position either way: that is progress too.
    if (!m_mark || std::llabs(positionMs - m_mark->position) >= kLeastProgressMs) {
        m_nudges = 0;
        m_gaveUp = false;
        m_mark = Mark{nowMs, positionMs};
        return Step::wait;
    }
    if (nowMs - m_mark->at < kPatienceMs) return Step::wait;
    m_mark = Mark{nowMs, positionMs};
    if (m_nudges < kMostNudges) {
        ++m_nudges;
        return Step::nudge;
    }
    if (m_gaveUp) return Step::wait;
    m_gaveUp = true;
    return Step::giveUp;
}

void StalledPlaybackWatch::restart() {
    m_mark.reset();
    m_nudges = 0;
    m_gaveUp = false;
}
