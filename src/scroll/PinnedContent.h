#pragma once

#include "scroll/FrameSource.h"
#include "scroll/StitchResult.h"

#include <QImage>
#include <QRect>

#include <optional>
#include <vector>

// Content that stays in place on the screen while the page under it scrolls:
// a fixed sidebar, a floating button, a hover bubble. The stitcher shows the
// sticky header and footer once, but such content sits inside the band it
// stacks, so it repeats down the stitched image once per frame — a result
// that is not what the page showed, and the user must be told.
//
// Found from exact pixels: frames of one screen rectangle are exact copies of
// the page, so at a step's true travel every pixel of the newer frame equals
// the older frame's pixel `travel` rows lower. A pixel that does not, but
// equals the older frame's pixel at the same place, stayed put. Plain space
// that stays put equals the moved pixel too and counts for nothing, so a
// plain sidebar background (which repeats harmlessly) is no finding.
// Pure functions; safe on any thread.
namespace PinnedContent {

// Pixels stayed put fewer than this in a step count as noise (a caret).
inline constexpr int kMinPixels = 64;
// Rows next to the sticky bars that are left out: a bar's border or shadow
// one row taller than the bar the stitcher measured stays put too, and the
// stitcher's seams cut it away.
inline constexpr int kFringeRows = 12;

// What stays put in frames grabbed while the user scrolls by hand without
// being fixed on the screen.
struct Unfixed {
    // The frames may be half drawn: rows a browser had not drawn yet show
    // the page's background, which the newer frame may show at the same
    // place while the rows that belong there moved on. A pixel of its row's
    // most common colour in the older frame (the background) counts for
    // nothing.
    bool background = false;
    // The pointer rested here in both frames: whatever passes under it lights
    // up at the same place on the screen.
    QRect pointerArea;
};

// Pixels of `current` between rows `top` and `bottom` (exclusive, the band
// between the fixed bars) that stayed where `previous` showed them although
// the page moved `travel` rows up. When `where` is given, each such pixel's
// place (in `current`) is added to it.
int pinnedPixels(const QImage &previous, const QImage &current, int travel, int top, int bottom,
                 const Unfixed &unfixed = {}, std::vector<QPoint> *where = nullptr);

// Whether any step placed with certainty (`known[i]`: the travel from frame
// i − 1 to frame i) left content in place inside the band below the
// `header` rows and above the `footer` rows.
// Reads each frame once.
bool repeatsInResult(const FrameSource &frames, const std::vector<std::optional<int>> &known, int header, int footer);
bool repeatsInResult(const std::vector<QImage> &frames, const std::vector<std::optional<int>> &known, int header,
                     int footer);

// Once the pointer rule has taken its spots out of `result.image`: content
// listed in `result.pinnedUnderPointer` repeats only where the image still
// shows it (at least kMinPixels of its pixels) where either of its frames
// lies. Sets `pinnedRepeats` from that and empties the list; does nothing
// when the list is empty.
void settle(StitchResult &result);

}  // namespace PinnedContent
