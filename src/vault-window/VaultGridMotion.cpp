/*
 * Keeps one timer for two fades and a spinner. Starting a fade or the spinner wakes it; step asks
 * for frames while either is active and stops the timer itself once both are done. The tint comes
 * from elapsed time, so a late frame does not slow the fade.
 */
#include "vault-window/VaultGridMotion.h"

#include <algorithm>
#include <cmath>

namespace {

// Hover and selection tints fade in over this long, easing out.
constexpr qreal kFadeMs = 120;

qreal easeOut(qreal t) {
    t = std::clamp(t, qreal(0), qreal(1));
    // Cubic ease-out: halfway through, the tint is already at 1 - 0.125 = 0.875.
    return 1 - (1 - t) * (1 - t) * (1 - t);
}

}  // namespace

VaultGridMotion::VaultGridMotion(QObject *parent) : QObject(parent) {
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, &VaultGridMotion::step);
}

void VaultGridMotion::start(QElapsedTimer &since) {
    since.start();
    if (!m_timer.isActive()) m_timer.start();
}

qreal VaultGridMotion::emphasis(const QElapsedTimer &since) const {
    if (!since.isValid()) return 1.0;
    return easeOut(since.elapsed() / kFadeMs);
}

void VaultGridMotion::setSpinning(bool spinning) {
    if (spinning == m_spinning) return;
    m_spinning = spinning;
    // Turning the spinner off leaves the timer running, as a fade may still need it.
    if (spinning && !m_timer.isActive()) m_timer.start();
}

void VaultGridMotion::step() {
    // Frames go on to 180 ms, past the 120 ms fade, so that a last repaint shows the full tint.
    const bool fading = (m_hoverSince.isValid() && m_hoverSince.elapsed() < kFadeMs * 1.5) ||
                        (m_selectedSince.isValid() && m_selectedSince.elapsed() < kFadeMs * 1.5);
    if (m_spinning) {
        // 8 degrees a step makes a full turn in 45 steps, about 720 ms.
        m_spinnerAngle = std::fmod(m_spinnerAngle + 8, 360);
        Q_EMIT frame();
    } else if (fading) {
        Q_EMIT frame();
    } else {
        m_timer.stop();
    }
}
