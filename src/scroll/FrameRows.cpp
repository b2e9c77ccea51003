/*
 * Condenses a frame into per-cell hashes and indexes them by column. The constructor does all the
 * work: one pass over the pixels fills the cell and row arrays, then the background colour and the
 * sorted columns are derived from those arrays. Lookups are binary searches in the sorted columns,
 * and nothing changes after construction.
 */
#include "scroll/FrameRows.h"

#include "scroll/LumaRowTable.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;

// Multiplying carries differences only towards higher bits; the shifts bring them back down.
inline uint64_t mix(uint64_t h) {
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return h;
}

}  // namespace

int FrameRows::segmentsFor(int width) {
    // 1920 pixels would give 48 and are held to 32 segments of 60; 30 pixels give 0, raised to 1.
    return std::clamp(width / 40, 1, 32);
}

FrameRows::FrameRows(const QImage &source) {
    if (source.isNull()) return;
    const QImage image = lumaReadable(source);
    m_width = image.width();
    m_height = image.height();
    m_segments = segmentsFor(m_width);
    const int S = m_segments;
    m_hash.resize(size_t(m_height) * S);
    m_flat.resize(size_t(m_height) * S);
    m_first.resize(size_t(m_height) * S);
    m_rowHash.resize(size_t(m_height));
    // RGB32 leaves the top byte undefined: force it, so equal colours hash equal.
    const uint32_t force = image.format() == QImage::Format_RGB32 ? 0xff000000u : 0u;
    std::vector<int> starts(S + 1);
    // Spreads the remainder: width 1030 in 25 segments gives widths of 41 or 42. There are never
    // more segments than pixels, so each has a first pixel to read.
    for (int s = 0; s <= S; ++s) starts[s] = int(int64_t(s) * m_width / S);

    for (int y = 0; y < m_height; ++y) {
        const auto *line = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
        uint64_t rowHash = 0;
        for (int s = 0; s < S; ++s) {
            const uint32_t *p = line + starts[s];
            const int n = starts[s + 1] - starts[s];
            const uint32_t first = p[0] | force;
            uint64_t h = uint64_t(n) * kMul;
            uint32_t differs = 0;
            int x = 0;
            // Two pixels a step.
            const uint64_t force2 = uint64_t(force) << 32 | force;
            const uint64_t first2 = uint64_t(first) << 32 | first;
            uint64_t differs2 = 0;
            for (; x + 2 <= n; x += 2) {
                uint64_t w;
                // A segment may start at an odd pixel, where a direct 64-bit load would be
                // misaligned.
                std::memcpy(&w, p + x, 8);
                w |= force2;
                differs2 |= w ^ first2;
                h = (h ^ w) * kMul;
                h = (h << 27) | (h >> 37);
            }
            for (; x < n; ++x) {
                const uint32_t v = p[x] | force;
                differs |= v ^ first;
                h = (h ^ v) * kMul;
            }
            h = mix(h);
            m_hash[size_t(y) * S + s] = h;
            // Flat only if no pixel, from the pairs or the odd last one, differed from the first
            // in any bit.
            m_flat[size_t(y) * S + s] = (differs | differs2) == 0 ? 1 : 0;
            m_first[size_t(y) * S + s] = first;
            rowHash = mix(rowHash ^ h) + uint64_t(s);
        }
        m_rowHash[size_t(y)] = rowHash;
    }

    // The background: the colour of most flat segments.
    std::unordered_map<uint32_t, int> flatColours;
    int most = 0;
    for (size_t i = 0; i < m_flat.size(); ++i) {
        if (!m_flat[i]) continue;
        const int n = ++flatColours[m_first[i]];
        // On a tie the colour that reached the count first stays, so the result doesn't depend on
        // the map's order.
        if (n > most) {
            most = n;
            m_background = m_first[i];
        }
    }

    m_sorted.resize(size_t(S) * m_height);
    for (int s = 0; s < S; ++s) {
        auto *col = &m_sorted[size_t(s) * m_height];
        for (int y = 0; y < m_height; ++y) col[y] = {m_hash[size_t(y) * S + s], y};
        // Pairs sort by hash, then row, which gives rowsWith() its increasing rows.
        std::sort(col, col + m_height);
    }
}

std::pair<const std::pair<uint64_t, int> *, const std::pair<uint64_t, int> *> FrameRows::rowsWith(int s,
                                                                                                  uint64_t hash) const {
    const auto *col = &m_sorted[size_t(s) * m_height];
    // Rows run from 0 to m_height - 1, so -1 and m_height enclose every entry with this hash. A
    // hash this column lacks gives an empty range, and multiplicity() 0.
    const auto *lo = std::lower_bound(col, col + m_height, std::pair<uint64_t, int>{hash, -1});
    const auto *hi = std::upper_bound(lo, col + m_height, std::pair<uint64_t, int>{hash, m_height});
    return {lo, hi};
}

int FrameRows::multiplicity(int s, uint64_t hash) const {
    const auto range = rowsWith(s, hash);
    return int(range.second - range.first);
}
