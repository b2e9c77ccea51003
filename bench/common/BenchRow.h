#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// One row of the ours/peer table that `make bench` prints at the end of its
// run (scripts/run-benches collects the lines that start with "bench-row:").
// `ratio` is ours divided by the peer's, so below 1 means ours is faster or
// smaller; a negative value prints as "n/a" (the peer failed or is missing).
inline void benchRow(const std::string &measure, const std::string &ours, const std::string &peer, double ratio) {
    char ratioText[32] = "n/a";
    if (ratio >= 0) std::snprintf(ratioText, sizeof ratioText, "%.2f", ratio);
    std::printf("bench-row: %s | %s | %s | %s\n", measure.c_str(), ours.c_str(), peer.c_str(), ratioText);
    std::fflush(stdout);
}

inline std::string msText(double ms) {
    if (ms < 0) return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", ms);
    return text;
}

// The median; -1 for no values.
inline double medianOf(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double ratioOf(double ours, double peer) {
    return ours >= 0 && peer > 0 ? ours / peer : -1;
}
