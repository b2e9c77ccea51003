#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Runs one job per band at once: band 0 on the calling thread, the others
// on helper threads that live as long as this object. For work that splits
// into independent stripes of a picture.
class ParallelBands {
public:
    // `bands` - 1 helper threads.
    explicit ParallelBands(int bands);
    ~ParallelBands();

    ParallelBands(const ParallelBands &) = delete;
    ParallelBands &operator=(const ParallelBands &) = delete;

    int bands() const { return int(m_helpers.size()) + 1; }
    // Calls job(band) for every band and returns when all have finished.
    void run(const std::function<void(int band)> &job);

private:
    void helper(int band);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void(int)> *m_job = nullptr;
    unsigned m_generation = 0;
    int m_pending = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_helpers;
};
