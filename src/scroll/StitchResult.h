#pragma once

#include "scroll/Seam.h"

#include <QImage>
#include <QPoint>

#include <vector>

// What the stitcher did with one frame after the first.
struct StitchSeamReport {
    int frameIndex = 0;  // 1 … n − 1
    Seam seam;
    int cropY = 0;        // first row of the frame that was used
    int contributed = 0;  // rows the frame added (0 when its slice was dropped)
    int outputY = -1;     // where those rows start in the image; −1 when dropped
    // Rows of the page between the frame before and this one that no frame
    // showed, left plain in the image just above `outputY`.
    int unseenRows = 0;
    // The evidence of the exact rows that placed the seam (rarity-weighted
    // cells that agree); 0 where no exact rows placed it.
    double rowSupport = 0;
};

// Content that stayed in place between two frames only where the manual
// capture's pointer rule may take it out of the image afterwards (the
// browser's link address at the frames' bottom edge, a spot near the
// pointer): its pixels' places (the same in both frames) and colours.
struct StayedPutSpot {
    int older = 0;  // frame indices
    int newer = 0;
    std::vector<QPoint> at;
    std::vector<QRgb> colours;
};

// Rows of the image, [top, bottom), that kept frame `frame` showed with
// tiles the browser had not drawn yet: the stitch took them from a newer
// frame that drew them.
struct UndrawnRows {
    int frame = 0;
    int top = 0;
    int bottom = 0;
};

// The stitched image and how sure the stitcher is of it.
struct StitchResult {
    // ARGB32 premultiplied; its device pixel ratio is the display scale, so its
    // size in points is its pixel size divided by the scale.
    QImage image;
    // Seams kept whole because neither a pixel match nor measured geometry
    // placed them; 0 when every seam was placed.
    int uncertainSeams = 0;
    int headerHeight = 0;  // fixed bands used, pixels
    int footerHeight = 0;
    // The footer band is the window's horizontal scrollbar, not the page's:
    // left out of every frame, the last one too.
    bool footerIsScrollbar = false;
    // Content stayed in place inside the band while the page moved, at a
    // seam the rows placed exactly against the frame just before (the
    // check manual capture tells the user about); found in the stitch's own
    // pass.
    bool pinnedRepeats = false;
    // When every such finding lay where the pointer rule may take it out
    // (frames with the pointer over them): what stayed put, for
    // PinnedContent::settle to decide from the image once that rule has run.
    // `pinnedRepeats` is set while any is listed.
    std::vector<StayedPutSpot> pinnedUnderPointer;
    bool bandsMeasured = false;  // from a motion model (else estimated from the frames)
    // Frames left out at the end, from the first seam nothing placed on:
    // the image ends where the page was last followed (manual capture).
    int framesLeftOut = 0;
    // Seams the wheel's clicks placed where the two frames share no rows
    // (the page jumped a frame or further): nothing in the image confirms
    // them. The rows of the page no frame showed are left plain.
    int seamsOverGaps = 0;
    int unseenRows = 0;
    // Uncertain seams where the two frames meet over the page's blank space
    // (PlainGap): the frame is kept whole after the one before, or cut at
    // one of the travels the plain rows fit, so the image goes on, but the
    // blank between them may be shorter or taller than the page's. Counted
    // in `uncertainSeams` too.
    int plainGapsUnmeasured = 0;
    std::vector<StitchSeamReport> seams;
    std::vector<UndrawnRows> undrawn;
};
