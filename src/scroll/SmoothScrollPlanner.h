#pragma once

#include <cstdint>
#include <vector>

// Splits one scroll into a train of wheel events that follow the smoothstep
// curve (slow start, fast middle, slow end), the way a trackpad scrolls.
namespace SmoothScrollPlanner {

// Increments whose sum is `total`, at most `steps` of them (fewer when |total|
// is smaller); no increments for a total of 0.
std::vector<int32_t> deltas(int32_t total, int steps);

// Number of events for one scroll of |deltaY| pixels: 8 below 384, else one
// per 48 pixels, at most 18.
int eventCount(int32_t deltaY);

}  // namespace SmoothScrollPlanner
