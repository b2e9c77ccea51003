/*
 * Tracks one sign-in by its start time alone: begin() sets it, isPending() measures its age and
 * consume() clears it.
 */
#include "core/PendingSignIn.h"

#include <chrono>

PendingSignIn::PendingSignIn(std::function<qint64()> clockMs) : m_clockMs(std::move(clockMs)) {}

qint64 PendingSignIn::now() const {
    if (m_clockMs) return m_clockMs();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void PendingSignIn::begin() {
    m_startedAt = now();
}

bool PendingSignIn::isPending() const {
    if (!m_startedAt) return false;
    const qint64 elapsed = now() - *m_startedAt;
    return elapsed >= 0 && elapsed <= kWindowMs;
}

bool PendingSignIn::consume() {
    const bool pending = isPending();
    // Cleared even when the window has passed, so a second link finds nothing pending.
    m_startedAt.reset();
    return pending;
}
