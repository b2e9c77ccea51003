/*
 * Rounds running totals along the curve and emits their differences, so rounding errors don't add
 * up and the sum ends exactly at `total`.
 */
#include "scroll/SmoothScrollPlanner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace SmoothScrollPlanner {

std::vector<int32_t> deltas(int32_t total, int steps) {
    std::vector<int32_t> out;
    if (total == 0) return out;
    const int64_t m = std::llabs(int64_t(total));
    const int64_t n = std::max<int64_t>(1, std::min<int64_t>(m, steps));
    const int sign = total < 0 ? -1 : 1;
    int64_t previous = 0;
    for (int64_t k = 1; k <= n; ++k) {
        const double t = double(k) / double(n);
        const auto target = int64_t(std::llround((3.0 - 2.0 * t) * t * t * double(m)));
        const int64_t d = target - previous;
        // Steps that round to no movement are skipped: 10 in 10 steps gives 1, 1, 2, 1, 1, 2, 1,
        // 1.
        if (d > 0) {
            out.push_back(int32_t(sign * d));
            previous = target;
        }
    }
    return out;
}

int eventCount(int32_t deltaY) {
    const int64_t m = std::llabs(int64_t(deltaY));
    return m < 384 ? 8 : int(std::min<int64_t>(m / 48, 18));
}

}  // namespace SmoothScrollPlanner
