#pragma once

#include <cstdint>
#include <optional>

// How one 8 × 8 cell of the analysis grid behaved across the analysed frames.
enum class BlockMotion : uint8_t {
    content = 0,    // textured, moves with the page by the detected delta
    pinned = 1,     // textured, stays in place, does not match the moved content
    ambiguous = 2,  // untextured, matches both hypotheses, or cannot be judged
};

inline std::optional<BlockMotion> blockMotionFromRaw(uint8_t raw) {
    if (raw > 2) return std::nullopt;
    return static_cast<BlockMotion>(raw);
}
