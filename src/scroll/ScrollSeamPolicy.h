#pragma once

#include <optional>

// When a measured travel between two frames may place a seam.
namespace ScrollSeamPolicy {

// Tolerance around a travel: 24 px below 240 px, else a tenth of it.
int travelTolerance(int travel);

// The measured travel when it is trusted: always without an expected travel;
// with one, when it lies within the tolerance of it, or (for the last frame,
// which may have scrolled less than asked) anywhere up to expected + tolerance.
std::optional<int> trustedMeasuredTravel(std::optional<int> measuredTravel, std::optional<int> expectedTravel,
                                         bool isFinal);

}  // namespace ScrollSeamPolicy
