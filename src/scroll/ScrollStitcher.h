#pragma once

#include "scroll/LumaRowTable.h"
#include "scroll/PageMotionModel.h"
#include "scroll/ScrollFrameBudget.h"
#include "scroll/ScrollOutcome.h"
#include "scroll/Seam.h"
#include "scroll/StitchResult.h"

#include <QImage>
#include <QString>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

// Turns the frames of one Scroll Snip into one tall image. For each pair of
// consecutive frames it decides how many rows at the top of the newer frame
// repeat rows at the bottom of the older one: by matching rows (on 64 × 32
// luma grids of the overlapping strips), else by the travel measured between
// them, else by the distance automatic capture commanded; a pair none of these
// settles is kept whole and counted as an uncertain seam. A sticky header is
// shown once at the top and a sticky footer once at the bottom.
//
// Synchronous and free of shared state; runs on the caller's (background)
// thread. Log lines go to the `capture` area.
namespace ScrollStitcher {

enum class StickyEdge { top, bottom };

struct StitchLimits {
    // The stitched image's pixels may not pass this; checked before allocating.
    qint64 maxOutputBytes = ScrollFrameBudget::kDefaultOutputBytes;
};

// A frame prepared once for the seam search: the analysis layout and its row
// table of 64 column bins, from which every candidate's grid is summed.
struct SeamFrame {
    QImage image;
    LumaRowTable table;
    // Each pixel row's 64 bin means, and whether the row is textured (its
    // bins spread more than 6 luma levels): for placing a seam to the row.
    std::vector<float> rowProfiles;
    std::vector<uint8_t> rowTextured;
    static SeamFrame prepare(const QImage &frame);
};

struct SearchResult {
    int overlap = 0;
    double score = 0.0;     // lower is better; infinity when nothing could be scored
    double baseline = 0.0;  // upper median of the coarse pass's scores
};

// `frames` must not be empty. `expectedOverlaps[i]` (when present) is how many
// rows frame i should overlap frame i − 1 if the page travelled as commanded.
// `scale` is pixels per point of the display. Fails (instead of handing back a
// partial image) when a frame is null, the image would pass the limits, or
// its memory cannot be had.
ScrollOutcome<StitchResult> stitch(const std::vector<QImage> &frames,
                                   const std::vector<std::optional<int>> &expectedOverlaps,
                                   const std::optional<PageMotionModel> &model, double scale,
                                   const StitchLimits &limits = {});

// Height of a band that stays the same at one edge of the first frames (at
// most 6 are looked at), in pixels; 0 when there is none.
int stickyBandHeight(const std::vector<QImage> &frames, StickyEdge edge);

// The seam between two prepared frames.
Seam bestSeam(const SeamFrame &previous, const SeamFrame &current, int stickyHeaderHeight, int stickyFooterHeight,
              std::optional<int> expectedOverlap, bool isFinal);

// Score of one candidate overlap: the upper median, over the textured rows of a
// 64 × 32 grid, of the rows' mean luma difference between the last `overlap`
// rows above the previous frame's footer and the first `overlap` rows below the
// current frame's header. Infinity with 3 textured rows or fewer.
double scoreOverlap(const SeamFrame &previous, const SeamFrame &current, int prevBottom, int topSkip, int overlap);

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
RowScore rowScore(const SeamFrame &previous, const SeamFrame &current, int prevBottom, int topSkip, int overlap);

// "1920×5400px", or "?" for a null image.
QString pixelDescription(const QImage &image);

}  // namespace ScrollStitcher
