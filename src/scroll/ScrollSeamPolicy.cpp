/*
 * Accepts or drops a measured travel by its distance from the expected one, with a tolerance that
 * grows with the expected travel.
 */
#include "scroll/ScrollSeamPolicy.h"

#include <cstdlib>

namespace ScrollSeamPolicy {

int travelTolerance(int travel) {
    const int magnitude = std::abs(travel);
    return magnitude < 240 ? 24 : magnitude / 10;
}

std::optional<int> trustedMeasuredTravel(std::optional<int> measuredTravel, std::optional<int> expectedTravel,
                                         bool isFinal) {
    if (!measuredTravel) return std::nullopt;
    if (!expectedTravel) return measuredTravel;
    const int m = *measuredTravel, e = *expectedTravel;
    const int tol = travelTolerance(e);
    // With 300 expected the tolerance is 30: a measured 250 passes only for the final frame, and
    // 331 passes for neither.
    const bool trusted = isFinal ? m <= e + tol : std::abs(m - e) <= tol;
    return trusted ? measuredTravel : std::nullopt;
}

}  // namespace ScrollSeamPolicy
