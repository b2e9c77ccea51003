// The fixed parts of a page's motion grid: header and footer bands, side
// insets (sticky sidebars) and floating regions absorbed into the bands.

#include "scroll/PageMotionAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace PageMotionAnalyzer {

namespace {

// Tally of one row or column. Ambiguous cells enter neither count, so pinned never exceeds
// decided.
struct LineCount {
    int decided = 0;
    int pinned = 0;
};

// Walks lines inward from an edge while they are mostly pinned. A sparse line
// (too few decided cells) is looked past, at most two lines ahead; the band
// needs at least two lines.
template <typename CountFn>
int scanBand(CountFn count, int maxBand, int minDecided) {
    // Lines accepted so far, which is also the index of the next line to look at, counted from the
    // edge.
    int k = 0;
    while (k < maxBand) {
        int judged = -1;
        LineCount judgedCount;
        bool stop = false;
        // Takes the first line with enough decided cells out of k, k + 1 and k + 2. Reaching
        // maxBand first ends the walk, and the sparse lines passed on the way are not added.
        for (int j = 0; j < 3; ++j) {
            const int idx = k + j;
            if (idx >= maxBand) {
                stop = true;
                break;
            }
            const LineCount c = count(idx);
            if (c.decided >= minDecided) {
                judged = idx;
                judgedCount = c;
                break;
            }
        }
        if (stop || judged < 0) break;
        if (double(judgedCount.pinned) / double(judgedCount.decided) >= 0.6)
            k = judged + 1;
        else
            break;
    }
    return k < 2 ? 0 : std::min(k, maxBand);
}

inline void tally(BlockMotion m, LineCount &c) {
    if (m == BlockMotion::content)
        ++c.decided;
    else if (m == BlockMotion::pinned) {
        ++c.decided;
        ++c.pinned;
    }
}

}  // namespace

Bands fixedBands(const std::vector<BlockMotion> &motion, int cols, int rows) {
    if (cols <= 0 || rows <= 0 || motion.size() != size_t(cols) * rows) return {};
    // Each band stays within half the rows, so header and footer cannot overlap. 90 rows allow 36
    // per band, 6 rows allow 3.
    const int maxBand = std::min(rows < 10 ? 4 : 2 * rows / 5, rows / 2);
    const int minDecided = cols < 20 ? 2 : cols / 10;
    auto rowCount = [&](int r) {
        LineCount c;
        for (int i = 0; i < cols; ++i) tally(motion[size_t(r) * cols + i], c);
        return c;
    };
    Bands bands;
    bands.header = scanBand([&](int k) { return rowCount(k); }, maxBand, minDecided);
    bands.footer = scanBand([&](int l) { return rowCount(rows - 1 - l); }, maxBand, minDecided);
    return bands;
}

Insets sideInsets(const std::vector<BlockMotion> &motion, int cols, int rows, int header, int footer) {
    if (cols <= 0 || rows <= 0 || motion.size() != size_t(cols) * rows) return {};
    // Only rows between the bands count; pinned header cells could otherwise make columns of
    // moving content look fixed.
    const int firstRow = header, endRow = rows - footer;
    const int bandRows = endRow - firstRow;
    if (bandRows <= 0) return {};
    const int maxInset = std::min(cols < 10 ? 4 : 2 * cols / 5, cols / 2);
    const int minDecided = bandRows < 20 ? 2 : bandRows / 10;
    auto columnCount = [&](int c) {
        LineCount n;
        for (int r = firstRow; r < endRow; ++r) tally(motion[size_t(r) * cols + c], n);
        return n;
    };
    Insets insets;
    insets.left = scanBand([&](int k) { return columnCount(k); }, maxInset, minDecided);
    insets.right = scanBand([&](int k) { return columnCount(cols - 1 - k); }, maxInset, minDecided);
    return insets;
}

std::vector<QRect> floatingRegions(const std::vector<BlockMotion> &motion, int cols, int rows, int header, int footer,
                                   int left, int right) {
    std::vector<QRect> regions;
    if (cols <= 0 || rows <= 0 || motion.size() != size_t(cols) * rows) return regions;
    const int r0 = std::max(0, header), r1 = std::min(rows, rows - footer);
    const int c0 = std::max(0, left), c1 = std::min(cols, cols - right);
    if (r0 >= r1 || c0 >= c1) return regions;
    std::vector<uint8_t> visited(size_t(cols) * rows, 0);
    std::vector<std::pair<int, int>> stack;
    auto pinned = [&](int r, int c) { return motion[size_t(r) * cols + c] == BlockMotion::pinned; };
    for (int r = r0; r < r1; ++r) {
        for (int c = c0; c < c1; ++c) {
            if (!pinned(r, c) || visited[size_t(r) * cols + c]) continue;
            int count = 0, minR = r, maxR = r, minC = c, maxC = c;
            // Cells are marked when pushed, not when popped, so one reached from two neighbours is
            // counted once.
            visited[size_t(r) * cols + c] = 1;
            stack.assign(1, {r, c});
            while (!stack.empty()) {
                const auto [cr, cc] = stack.back();
                stack.pop_back();
                ++count;
                minR = std::min(minR, cr);
                maxR = std::max(maxR, cr);
                minC = std::min(minC, cc);
                maxC = std::max(maxC, cc);
                const int nr[4] = {cr - 1, cr + 1, cr, cr};
                const int nc[4] = {cc, cc, cc - 1, cc + 1};
                for (int k = 0; k < 4; ++k) {
                    // Neighbours outside the window are not followed, so an area running on into a
                    // band or inset is cut at its edge.
                    if (nr[k] < r0 || nr[k] >= r1 || nc[k] < c0 || nc[k] >= c1) continue;
                    uint8_t &seen = visited[size_t(nr[k]) * cols + nc[k]];
                    if (seen || !pinned(nr[k], nc[k])) continue;
                    seen = 1;
                    stack.emplace_back(nr[k], nc[k]);
                }
            }
            // A 3 × 4 block passes, a single row of 20 cells does not. The rectangle is the
            // bounding box and may hold cells that are not pinned.
            if (count > 11 && maxR > minR && maxC > minC)
                regions.emplace_back(minC, minR, maxC - minC + 1, maxR - minR + 1);
        }
    }
    return regions;
}

Bands absorbFloatingRegions(const std::vector<BlockMotion> &motion, int cols, int rows, Bands bands, Insets insets) {
    if (cols <= 0 || rows <= 0 || motion.size() != size_t(cols) * rows) return bands;
    // 135 rows give 8; 48 rows or fewer give 3.
    const int maxGap = std::max(rows, 48) / 16;
    const int minCount = cols < 20 ? 2 : cols / 10;
    // Looks at the full width, insets included, and tolerates a few content cells: up to 16 in 160
    // columns.
    auto clean = [&](int r) {
        int content = 0;
        for (int i = 0; i < cols; ++i)
            if (motion[size_t(r) * cols + i] == BlockMotion::content) ++content;
        return content <= minCount;
    };
    auto allClean = [&](int from, int to) {  // rows [from, to)
        for (int r = from; r < to; ++r)
            if (!clean(r)) return false;
        return true;
    };
    auto regions = floatingRegions(motion, cols, rows, bands.header, bands.footer, insets.left, insets.right);
    while (!regions.empty()) {
        bool changed = false;
        for (const QRect &region : regions) {
            const int top = region.y();
            const int bottom = region.y() + region.height();
            // In a grid of 135 rows with a header of 8 and a region on rows 10 to 15, the gap is
            // 2; if rows 8 and 9 are clean, the header becomes 16 and takes in the gap too.
            if (top >= bands.header && top - bands.header <= maxGap && allClean(bands.header, top)) {
                const int newHeader = std::min(bottom, rows / 2);
                if (newHeader > bands.header) {
                    bands.header = newHeader;
                    changed = true;
                }
            }
            const int footerStart = rows - bands.footer;
            // The distance runs from the region's last row, so a maxGap of 8 leaves up to 7 rows
            // between. Growth from earlier regions in this pass already counts.
            if (bottom - 1 < footerStart && footerStart - (bottom - 1) <= maxGap && allClean(bottom, footerStart)) {
                const int newFooter = std::min(rows - top, rows / 2);
                if (newFooter > bands.footer) {
                    bands.footer = newFooter;
                    changed = true;
                }
            }
        }
        if (!changed) break;
        // The window has shrunk, so regions are searched again without the absorbed rows. Bands
        // only grow here, up to half the rows, so the loop ends.
        regions = floatingRegions(motion, cols, rows, bands.header, bands.footer, insets.left, insets.right);
    }
    return bands;
}

}  // namespace PageMotionAnalyzer
