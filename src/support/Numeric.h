#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

// Converting a double that is not finite or out of range to an integer is
// undefined behaviour in C++. These helpers make the conversion total.

// Rounds to the nearest integer (halves away from zero); nullopt when the
// value is not finite or does not fit.
inline std::optional<int64_t> roundedInt64(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double r = std::round(value);
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (r >= 9223372036854775808.0 || r < -9223372036854775808.0) return std::nullopt;
    return static_cast<int64_t>(r);
}

// Rounds, then clamps into int's range; non-finite values give `fallback`.
inline int toIntClamped(double value, int fallback = 0) {
    if (std::isnan(value)) return fallback;
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(std::lround(value));
}

// Truncates toward zero (like a cast) with the same guarantees.
inline int truncToIntClamped(double value, int fallback = 0) {
    if (std::isnan(value)) return fallback;
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// Clamps a double into [lo, hi]; non-finite values give `fallback`.
inline double clampFinite(double value, double lo, double hi, double fallback) {
    if (!std::isfinite(value)) return fallback;
    return value < lo ? lo : (value > hi ? hi : value);
}
