#include "scroll/CellTravelSweep.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>

namespace CellTravelSweep {

std::vector<uint8_t> texturedMask(const std::vector<double> &detail) {
    std::vector<uint8_t> mask(detail.size());
    for (size_t i = 0; i < detail.size(); ++i) mask[i] = detail[i] > kTexture ? 1 : 0;
    return mask;
}

// One pair of consecutive frames for the travel sweep: the older frame's

namespace {

// Textured cells of one grid row whose luma matches the previous frame's cell
// (sums taken between the running sums `top` and `bottom`, 8 rows apart).
int matchesInRow(const uint16_t *top, const uint16_t *bottom, const int16_t *current, const int16_t *texturedMask,
                 int cols, int16_t threshold) {
    int c = 0;
    int matches = 0;
#if defined(__SSE2__)
    const __m128i hi = _mm_set1_epi16(threshold);
    const __m128i lo = _mm_set1_epi16(int16_t(-threshold));
    __m128i count = _mm_setzero_si128();
    for (; c + 8 <= cols; c += 8) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bottom + c));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(top + c));
        const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i *>(current + c));
        const __m128i tex = _mm_loadu_si128(reinterpret_cast<const __m128i *>(texturedMask + c));
        const __m128i diff = _mm_sub_epi16(_mm_sub_epi16(b, t), cur);
        const __m128i inside = _mm_and_si128(_mm_cmplt_epi16(diff, hi), _mm_cmpgt_epi16(diff, lo));
        count = _mm_sub_epi16(count, _mm_and_si128(inside, tex));  // each match adds 1
    }
    alignas(16) int16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), count);
    for (int i = 0; i < 8; ++i) matches += lanes[i];
#endif
    for (; c < cols; ++c) {
        const int diff = int(uint16_t(bottom[c] - top[c])) - current[c];
        matches += (texturedMask[c] & 1) & int((diff < threshold) & (diff > -threshold));
    }
    return matches;
}

// For every travel t (pixels) in [from, to]: among the textured cells of the
// newer frame whose content the older frame showed t rows lower, the share
// that match, counted over all overlapping cells (of every pair given). A
// travel whose overlap holds fewer than four rows' worth of textured cells
// (per pair) never counts; the smallest travel wins ties.
// The match ratio of one travel; none when the overlap has too little texture,
// and `ended` when the travel leaves no overlap at all.
std::optional<double> matchRatio(const std::vector<SweepPair> &pairs, int cols, int rows, int t, bool &ended) {
    const int16_t threshold = int16_t(kMatch * CellPlane::kCellScale);
    int64_t k = 0, m = 0, cells = 0;
    ended = false;
    for (const SweepPair &pair : pairs) {
        const CellPlane &A = *pair.previous;
        const int overlapRows = std::min(rows, (A.height() - t) / kCell);
        if (overlapRows <= 0) {
            ended = true;
            return std::nullopt;
        }
        k += pair.texturedAbove[overlapRows];
        cells += int64_t(overlapRows) * cols;
        for (int l : pair.texturedRows) {
            if (l >= overlapRows) break;
            m += matchesInRow(A.rowAt(kCell * l + t), A.rowAt(kCell * l + t + kCell),
                              &pair.currentSums[size_t(l) * cols], &pair.texturedMask[size_t(l) * cols], cols,
                              threshold);
        }
    }
    if (k < int64_t(4) * cols * int64_t(pairs.size())) return std::nullopt;
    return double(m) / double(cells);
}

}  // namespace

// The travel with the best match ratio in [from, to]; the smallest travel
// wins ties. Even travels are tried first and the odd neighbours of the best
// one after: a travel one row off still matches most cells, so the best even
// travel sits next to the true one, and half the work is saved.
Sweep sweep(const std::vector<SweepPair> &pairs, int cols, int rows, int from, int to) {
    Sweep best;
    from = std::max(0, from);
    auto consider = [&](int t) {
        bool ended = false;
        const auto ratio = matchRatio(pairs, cols, rows, t, ended);
        if (ratio && (*ratio > best.ratio || (*ratio == best.ratio && t < best.delta))) best = {t, *ratio};
        return !ended;
    };
    for (int t = from + (from & 1); t <= to; t += 2)
        if (!consider(t)) break;
    if (best.delta < 0) {
        // Too little texture at every even travel: try the odd ones.
        for (int t = from | 1; t <= to; t += 2)
            if (!consider(t)) break;
        return best;
    }
    const int centre = best.delta;
    for (int t : {centre - 1, centre + 1})
        if (t >= from && t <= to) consider(t);
    return best;
}

}  // namespace CellTravelSweep
