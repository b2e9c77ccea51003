#pragma once

#include "scroll/FrameRows.h"
#include "scroll/FrameSource.h"
#include "scroll/GridSeamSearch.h"
#include "scroll/PageMotionModel.h"
#include "scroll/ScrollFrameBudget.h"
#include "scroll/ScrollOutcome.h"
#include "scroll/SeamFrame.h"
#include "scroll/Seam.h"
#include "scroll/StickyBands.h"
#include "scroll/StitchResult.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// Turns the frames of one Scroll Snip into one tall image. For each pair of
// consecutive frames it decides how many rows at the top of the newer frame
// repeat rows at the bottom of the older one: by matching rows (exact pixels
// over the whole overlap, else 64 × 32 luma grids of the overlapping strips),
// else by the travel measured between them, else by the distance automatic
// capture commanded. A pair none of these settles is kept whole, and a pair
// whose rows fit more than one travel about equally well is cut at the
// likeliest; both count as uncertain seams. A fixed header is shown once at
// the top and a fixed footer once at the bottom.
//
// Synchronous and free of shared state; runs on the caller's (background)
// thread. Log lines go to the `capture` area.
namespace ScrollStitcher {

using StickyEdge = StickyBands::StickyEdge;

struct StitchLimits {
    // The stitched image's pixels may not pass this; checked before allocating.
    qint64 maxOutputBytes = ScrollFrameBudget::kDefaultOutputBytes;
    // A frame whose seam the rows can't place is left out where a later
    // frame (at most two on) joins the frame before it by exact rows: on a
    // page scrolled one way the left-out frame shows nothing the two don't.
    // Manual capture grabs frames while the page moves (some in the middle
    // of a smooth scroll, drawn between two pixel rows); automatic capture
    // places each frame by its own travel. A frame wholly of one colour
    // between its bars (but the last) is left out as well.
    bool leaveOutBridgedFrames = false;
    // Frames may be half painted (grabbed while the page moved by hand): a
    // browser shows tiles it has not drawn yet in one plain colour. A seam
    // whose rows agree wherever the older frame was drawn is placed, and the
    // overlap rows the newer frame shows drawn replace the older ones.
    bool framesMayBeHalfPainted = false;
    // Where the user's pointer lay in each frame (manual capture), in the
    // frame's pixels: what it hovers over lights up at the same place on
    // the screen while the page moves, which is not content fixed there.
    std::vector<std::optional<QPoint>> pointers;
    // `overGaps[i]` (when present): the travel to frame i from the frame it
    // is joined to (the last before it that added rows) where no row of the
    // two frames places the seam for certain (the page jumped a frame or
    // further) but the wheel's clicks tell it (manual capture, WheelRests). The frame is put there; the rows between,
    // which no frame showed, are left plain in the image. A travel short of a frame must find the rows the frames then
    // share exactly alike, or it is not used.
    std::vector<std::optional<int>> overGaps;
    // `rowsOutvoted[i]`: the rows placed frame i on little evidence, and the
    // wheel's clicks between the rests around it give another travel
    // (`overGaps[i]`, WheelRests::outvoted): the frame is put where the clicks
    // say, as above; where the rows contradict that too, the seam is not
    // certain.
    std::vector<bool> rowsOutvoted;
    // `wholeOverBlank[i]`: frame i meets the frame it is joined to over the
    // page's blank space (PlainGap) and nothing measured the travel: unless
    // its rows place it for certain, it follows that frame whole, so no row
    // of content is cut away at a travel the plain rows only happen to fit.
    std::vector<bool> wholeOverBlank;
};

// `frames` must not be empty and must all have the same width.
// `expectedOverlaps[i]` (when present) is how many rows frame i should
// overlap frame i − 1 if the page travelled as commanded. `scale` is pixels
// per point of the display. `knownTravels[i]` (when present) is the travel
// from frame i − 1 to frame i that the capture established itself (settled
// frames, its own commands); it places the seam when the rows do not
// contradict it. Fails (instead of handing back a partial image) when a frame
// is null or of another width, the image would pass the limits, or its memory
// cannot be had.
ScrollOutcome<StitchResult> stitch(const std::vector<QImage> &frames,
                                   const std::vector<std::optional<int>> &expectedOverlaps,
                                   const std::optional<PageMotionModel> &model, double scale,
                                   const StitchLimits &limits = {},
                                   const std::vector<std::optional<int>> &knownTravels = {});
// The same over frames read one at a time (a capture's kept frames): no more
// than two are held at once.
ScrollOutcome<StitchResult> stitch(const FrameSource &frames, const std::vector<std::optional<int>> &expectedOverlaps,
                                   const std::optional<PageMotionModel> &model, double scale,
                                   const StitchLimits &limits = {},
                                   const std::vector<std::optional<int>> &knownTravels = {});

// Height of a band that stays the same at one edge of the first frames (at
// most 6 are looked at), in pixels; 0 when there is none. A coarse estimate:
// the stitcher measures the bands exactly (StickyBands::measure).
inline int stickyBandHeight(const std::vector<QImage> &frames, StickyEdge edge) {
    return StickyBands::estimatedHeight(frames, edge);
}

// The seam between two prepared frames: from exact pixels where the frames
// share rows, else from the grid search.
Seam bestSeam(const SeamFrame &previous, const SeamFrame &current, int stickyHeaderHeight, int stickyFooterHeight,
              std::optional<int> expectedOverlap, bool isFinal);

// "1920×5400px", or "?" for a null image.
QString pixelDescription(const QImage &image);

}  // namespace ScrollStitcher
