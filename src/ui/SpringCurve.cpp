/*
 * Evaluates the closed formula of a damped spring released at rest, so each call stands alone and
 * no time step builds up error.
 */
#include "ui/SpringCurve.h"

#include <algorithm>
#include <cmath>

namespace SpringCurve {

double progress(double seconds, double response, double dampingFraction) {
    // Written as a negation so that NaN also gives 0.
    if (!(seconds > 0)) return 0;
    if (!(response > 0) || !std::isfinite(seconds)) return 1;
    const double zeta = std::clamp(dampingFraction, 0.0, 1.0);
    const double omega = 2 * M_PI / response;
    const double decay = std::exp(-zeta * omega * seconds);
    // Critical damping needs its own formula: `damped` would be 0 below, and is divided by.
    if (zeta >= 1) return 1 - decay * (1 + omega * seconds);
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    return 1 - decay * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
}

double settleTime(double response, double dampingFraction, double tolerance) {
    if (!(response > 0)) return 0;
    // The floor of 0.05 keeps the division by zeta finite, since an undamped spring never settles.
    const double zeta = std::clamp(dampingFraction, 0.05, 1.0);
    const double omega = 2 * M_PI / response;
    tolerance = std::max(tolerance, 1e-9);
    if (zeta >= 1) {
        // e^(-wt)(1 + wt) only falls: the first millisecond below is it.
        double t = 0;
        while (std::exp(-omega * t) * (1 + omega * t) > tolerance) t += 0.001;
        return t;
    }
    // The envelope bounds the distance from 1; past this it stays within.
    const double envelope = 1 / std::sqrt(1 - zeta * zeta);
    // Response 1, damping 0.5, tolerance 0.001: ln(1.155 / 0.001) / 3.14 is about 2.24 seconds.
    return std::log(envelope / tolerance) / (zeta * omega);
}

}  // namespace SpringCurve
