#include "editor/model/ParallelFor.h"

#include <algorithm>
#include <thread>
#include <vector>

void parallelFor(int n, qint64 work, const std::function<void(int, int)> &body) {
    if (n <= 0) return;
    constexpr qint64 kWorkPerThread = 1 << 18;
    const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int threads = static_cast<int>(std::clamp<qint64>(work / kWorkPerThread, 1, std::min(hardware, n)));
    if (threads <= 1) {
        body(0, n);
        return;
    }
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (int t = 1; t < threads; ++t) {
        pool.emplace_back([&, t] {
            body(static_cast<int>(qint64(n) * t / threads), static_cast<int>(qint64(n) * (t + 1) / threads));
        });
    }
    body(0, static_cast<int>(n / threads));
    for (std::thread &th : pool) th.join();
}
