#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

// Where a steady tone goes missing in a take's sound (mono samples at
// `ToneGaps::kRate`), for the tests that check every source is heard.
namespace ToneGaps {

constexpr int kRate = 44100;

// Amplitude of `hz` in samples [from, from + count): one Goertzel bin.
inline double toneAmplitude(const std::vector<float> &samples, size_t from, size_t count, double hz) {
    const double w = 2 * M_PI * hz / kRate;
    std::complex<double> sum;
    for (size_t i = 0; i < count && from + i < samples.size(); ++i)
        sum += double(samples[from + i]) * std::polar(1.0, -w * double(i));
    return 2 * std::abs(sum) / double(count);
}

// The longest stretch, in seconds, between `from` and `to` in which the
// tone `hz` cannot be heard (10 ms windows).
inline double longestGap(const std::vector<float> &samples, double hz, double from, double to) {
    constexpr size_t kWindow = kRate / 100;
    int run = 0, longest = 0;
    double at = 0;
    for (auto start = size_t(from * kRate); start + kWindow <= size_t(to * kRate); start += kWindow) {
        run = toneAmplitude(samples, start, kWindow, hz) > 0.05 ? 0 : run + 1;
        if (run > longest) at = double(start) / kRate;
        longest = std::max(longest, run);
    }
    if (longest > 10) qInfo("%.0f Hz missing for %.2f s up to %.2f s", hz, longest * 0.01, at);
    return longest * 0.01;
}

}  // namespace ToneGaps
