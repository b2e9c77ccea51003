#pragma once

#include "scroll/LumaRowTable.h"
#include "scroll/Seam.h"

#include <QImage>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

// The seam of two frames found on coarse luma grids: each candidate overlap
// compares 64 × 32 grids of the two strips, coarse to fine, narrowed by the
// travel measured on 8 × 8 cells and by the commanded distance. It tolerates
// frames that are not pixel for pixel the same (a page re-rendered while it
// scrolled, video, dithering); the stitcher falls back on it when the frames
// share no exact rows.
namespace GridSeamSearch {

// A frame prepared for the search: the analysis layout and its row table of
// 64 column bins, from which every candidate's grid is summed.
struct Frame {
    QImage image;
    LumaRowTable table;
    // Each pixel row's 64 bin means, and whether the row is textured (its
    // bins spread more than 6 luma levels): for placing a seam to the row.
    std::vector<float> rowProfiles;
    std::vector<uint8_t> rowTextured;
    static Frame prepare(const QImage &frame);
};

struct SearchResult {
    int overlap = 0;
    double score = 0.0;     // lower is better; infinity when nothing could be scored
    double baseline = 0.0;  // upper median of the coarse pass's scores
};

// The seam between two prepared frames.
Seam bestSeam(const Frame &previous, const Frame &current, int stickyHeaderHeight, int stickyFooterHeight,
              std::optional<int> expectedOverlap, bool isFinal);

// Score of one candidate overlap: the upper median, over the textured rows of a
// 64 × 32 grid, of the rows' mean luma difference between the last `overlap`
// rows above the previous frame's footer and the first `overlap` rows below the
// current frame's header. Infinity with 3 textured rows or fewer.
double scoreOverlap(const Frame &previous, const Frame &current, int prevBottom, int topSkip, int overlap);

// Score of one candidate overlap at the resolution of single rows, over the
// previous frame's textured rows in the overlap: the median of the rows' mean
// bin differences, then their mean. The median is 0 when the rows line up
// exactly, even with a few rows of a fixed band or button in the strip.
// Infinite with 3 textured rows or fewer.
struct RowScore {
    double median = std::numeric_limits<double>::infinity();
    double mean = std::numeric_limits<double>::infinity();
    bool isFinite() const { return std::isfinite(median); }
    bool operator<(const RowScore &o) const { return median < o.median || (median == o.median && mean < o.mean); }
    bool operator==(const RowScore &o) const { return median == o.median && mean == o.mean; }
};
RowScore rowScore(const Frame &previous, const Frame &current, int prevBottom, int topSkip, int overlap);

}  // namespace GridSeamSearch
