#pragma once

#include "scroll/FrameSource.h"
#include "scroll/StitchResult.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <optional>
#include <vector>

// In manual capture the pointer is the user's and rests over the page while
// the wheel turns: whatever passes under it shows its hover state (a link's
// colour, a code block's scrollbar arrow lit up), which the page does not
// show otherwise. The same page rows were mostly seen in another kept frame
// too, with the pointer over another part of the page. Where the stitched
// image took rows near the pointer from a frame that had it there, and an
// overlapping frame whose pointer was elsewhere shows those rows the same
// but for a small spot near the pointer, the spot is taken from that frame.
// A frame that differs in more than such a spot (the page really changed,
// tiles not drawn yet) is never used.
//
// A pointer over a link also makes the browser show the link's address in a
// small bubble at the window's bottom corner, over the page: a spot at the
// frame's bottom edge, where every frame adds the page's newest rows. Such a
// spot is taken from a later frame that shows those rows higher up, clear
// of its own bottom edge.
namespace PointerHover {

// Hover shows within this distance of the pointer (points), on a spot at
// most this high: the element under the pointer and its own parts.
constexpr double kReachPoints = 48;
// The browser's link address at the bottom edge: a spot at most this high
// (points), its lowest row at most kEdgePoints above the frame's last row.
constexpr double kEdgeBandPoints = 32;
constexpr double kEdgePoints = 4;
// Overlapping frames tried on each side of each frame the pointer rested
// on.
constexpr int kCandidates = 6;
// Placements before a frame whose pointer's place counts as passed over
// just before it: a link lit there can still show lit in that frame.
constexpr int kStalePlacements = 3;

// Where a kept frame lies in the stitched image: its row y is the image's
// row offset + y.
struct Placement {
    int frame = 0;
    int offset = 0;
};

// The placements of the frames that added rows, in order, from what the
// stitch reported.
std::vector<Placement> placements(const StitchResult &result);

// A spot of the image taken from another frame.
struct Patch {
    int hovered = 0;      // the frame whose pointer lay near it (or that showed it at its bottom edge)
    int source = 0;       // the frame it now comes from
    QRect area;           // in the image's pixels
    bool atEdge = false;  // at the frame's bottom edge, not near the pointer
};

struct Frames {
    const FrameSource &source;
    // The pointer in each kept frame's pixels, where it lay over the frame.
    const std::vector<std::optional<QPoint>> &pointers;
    // Fixed bars at the frames' top and bottom (pixels): rows that show no
    // page rows of their own.
    int header = 0;
    int footer = 0;
    double scale = 1.0;
    // Rows a frame showed with tiles not drawn yet (the stitch took them
    // from a newer frame): no spot is taken from that frame there.
    std::vector<UndrawnRows> undrawn = {};
};

// Writes the spots over `image` (ARGB32 or RGB32, the stitched frames'
// width) and returns them.
std::vector<Patch> restore(QImage &image, const Frames &frames, const std::vector<Placement> &placed);

// Whether the image's last rows still show the browser's link address:
// `lastFrame` (the last placed frame) shows a box the size of one at a
// bottom corner, no spot was taken out at its bottom edge (no frame after
// it shows those rows), and a spot of the same width was taken out at the
// bottom edge of one of the few frames placed just before it (the browser
// was showing an address as the page reached its end).
bool addressLeftAtEnd(const std::vector<Patch> &patches, const std::vector<Placement> &placed, const QImage &lastFrame,
                      double scale);

}  // namespace PointerHover
