#pragma once

#include "scroll/Seam.h"
#include "scroll/SeamFrame.h"

#include <optional>

// Where the newer of two frames joins the older one: the travel the capture
// watched happen (if the rows agree with it), else every travel whose whole
// overlap agrees pixel for pixel, narrowed by the commanded distance, else
// the grid search, which tolerates frames that are not exact copies. A pair
// whose rows fit several travels about equally well is cut at the likeliest
// and marked ambiguous. Log lines go to the `capture` area.
namespace SeamChooser {

// A seam, with the travel it was cut at when one is known.
struct Choice {
    Seam seam;
    std::optional<int> travel;
    // Placed by exact rows.
    bool byRows = false;
    // The pair showed rows that are exact copies of each other.
    bool exactFrames = false;
    // Placed by the grid search at a travel whose rows differ.
    bool contradicted = false;
    // Placed by exact rows where the older frame showed tiles not drawn yet
    // that the newer one shows drawn.
    bool drawsOlder = false;
    // The rarity-weighted cells of exact rows that agree at the chosen travel
    // (ExactSeamMatch's support); 0 where no exact rows placed it.
    double support = 0;
};

// `header`/`footer`: the fixed bands in pixels; `expectedOverlap`: the rows
// the frames should share if the page travelled as commanded; `isFinal`: the
// page may have ended during this step; `knownTravel` (0: none): the travel
// the capture itself established; `olderMayBeUnpainted`: frames grabbed while
// the page moved, which may be half painted.
Choice choose(const ScrollStitcher::SeamFrame &previous, const ScrollStitcher::SeamFrame &current, int header,
              int footer, std::optional<int> expectedOverlap, bool isFinal, int knownTravel = 0,
              bool olderMayBeUnpainted = false);

}  // namespace SeamChooser
