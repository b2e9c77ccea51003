#pragma once

#include <QImage>

// A browser scrolled by hand faster than it draws shows the tiles it has
// not drawn yet in one colour (the page's background), and draws them a
// moment later; a tile's first paint may be its block's own background
// colour, and a tile's edge may cut a text line in two. Comparing a newer
// frame with an older one the page has moved `travel` rows up from (row y
// of the newer shows what row y + travel of the older showed), cut into row
// segments of about 40 pixels:
//  - filled: a segment that differs only at pixels the older frame showed
//    in the undrawn colour, the colour most of the older frame shows (the
//    newer shows content, or another plain colour, where a tile was
//    missing; content that went plain was not the background before);
//  - changed: any other segment that differs (content that changed, moved
//    or went plain);
//  - held: a segment with content in the older frame that the newer shows
//    the same.
// A newer frame that only fills in (filled > 0, changed == 0) and holds
// enough of the older frame's content to show it is the same place is the
// older one drawn further, and shows the same rows better.
//
// With a travel, the rows at the frames' top and bottom that are the same
// in place in both (a fixed header or footer bar, which does not move with
// the page) are left out: compared `travel` rows apart they would differ.
namespace PaintedFill {

// Row segments of content the newer frame must hold unchanged: a frame
// with hardly any content in common tells nothing about where it is.
constexpr int kMinimumHeld = 64;

struct Count {
    int filled = 0;
    int changed = 0;
    int held = 0;
    bool onlyFillsIn() const { return filled > 0 && changed == 0 && held >= kMinimumHeld; }
};

// Both frames of one size; `travel` from 0 to below the height. A pair that
// can't be compared counts as changed. Stops at the first changed segment
// (a page that moved is told at once). `rows` >= 0 compares only the newer
// frame's rows above it.
Count compare(const QImage &older, const QImage &newer, int travel, int rows = -1);

}  // namespace PaintedFill
