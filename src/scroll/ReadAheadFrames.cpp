#include "scroll/ReadAheadFrames.h"

#include <algorithm>
#include <thread>

ReadAheadFrames::ReadAheadFrames(const FrameSource &source, int depth)
    : m_source(source), m_depth(depth > 0 ? depth : std::max(2, int(std::thread::hardware_concurrency()))) {}

ReadAheadFrames::~ReadAheadFrames() {
    for (auto &[index, decoded] : m_ahead)
        if (decoded.valid()) decoded.wait();
}

QImage ReadAheadFrames::frame(int i) const {
    QImage image;
    if (auto it = m_ahead.find(i); it != m_ahead.end()) {
        image = it->second.get();
        m_ahead.erase(it);
    } else {
        image = m_source.frame(i);
    }
    // Decodes for frames this read left behind (or far ahead of it, after a
    // jump back) would hold memory for nothing: finished and dropped.
    for (auto it = m_ahead.begin(); it != m_ahead.end();) {
        if (it->first > i && it->first <= i + m_depth) {
            ++it;
            continue;
        }
        it->second.wait();
        it = m_ahead.erase(it);
    }
    const int last = std::min(count() - 1, i + m_depth);
    for (int k = i + 1; k <= last; ++k) {
        if (m_ahead.count(k)) continue;
        m_ahead.emplace(k, std::async(std::launch::async, [this, k] { return m_source.frame(k); }));
    }
    return image;
}
