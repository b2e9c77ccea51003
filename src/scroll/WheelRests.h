#pragma once

#include "scroll/StitchResult.h"

#include <optional>
#include <vector>

// Where the page came to rest while the user scrolled by hand, and how many
// wheel clicks had been turned by then. A browser moves the page by the same
// rows for every click, so between two rests the page travelled the clicks
// between them times that step. Where frames placed by their rows join two
// rests, the step is learnt; where the browser jumped further than a frame
// in one paint, so that no two frames share a row, the rests around the jump
// give its travel. Manual capture's analysis records the rests (not
// thread-safe: its queue owns them); the rest is pure.
class WheelRests {
public:
    // The wheel's clicks counted so far: towards the page's end, and all
    // others (back up, sideways), which make a count no measure of travel.
    struct Clicks {
        int down = 0;
        int other = 0;
        bool operator==(const Clicks &) const = default;
    };
    // The page at rest `offset` rows on from kept frame `frame`, once
    // `clicks` had been turned (and none since).
    struct Rest {
        int frame = 0;
        int offset = 0;
        Clicks clicks;
        bool operator==(const Rest &) const = default;
    };
    // How long a grab must have shown the page still, with no click since,
    // to tell where it rests: a smooth scroll's animation pauses between
    // two of its paints, and a browser answers a click, far sooner.
    static constexpr double kRestSeconds = 0.25;

    // A rest that repeats the last one is not added again.
    void add(const Rest &rest);
    // The last kept frame, `frame`, gave way to one `rows` further on: its
    // rests lie that much nearer to it (one it passed is dropped).
    void lastMoved(int frame, int rows);
    // Kept frame `frame` gave way to one further on by rows unknown.
    void forget(int frame) {
        std::erase_if(m_rests, [frame](const Rest &rest) { return rest.frame == frame; });
    }
    const std::vector<Rest> &rests() const { return m_rests; }
    void clear() { m_rests.clear(); }

    // The rows one click scrolls, learnt from `stitched`: every stretch
    // between two consecutive rests whose frames the rows placed exactly,
    // with clicks the same way only, travelled those clicks times one step;
    // at least two stretches that moved show it. None when they disagree
    // (the page moved without the wheel, or by other steps), but for a
    // stretch that fell short at the page's end (nothing moved after it).
    static std::optional<int> stepPerClick(const std::vector<Rest> &rests, const StitchResult &stitched);
    // The travel to frame `seam` of `stitched`, whose seam nothing in the
    // frames placed, from the frame it is joined to (the last before it in
    // the image): the step per click times the clicks between the rests just
    // before and after it, less the travel the rows placed on either side
    // of it. Rests tied to frames left out of the image are passed over. None unless the rows placed
    // every seam between those rests but this one exactly, the clicks were
    // all towards the page's end, and the page moved on after the later rest
    // (the clicks up to it were not cut short by the page's end), by whole
    // steps or fewer (it reached its end).
    static std::optional<int> travelAcross(const std::vector<Rest> &rests, const StitchResult &stitched, int seam);

    // Less evidence than this (rarity-weighted cells, ExactSeamMatch's
    // support: about a dozen short lines of text) is little: rows that agree by
    // chance at a wrong travel (plain rows with a mark or two) show so few.
    static constexpr double kWeakSupport = 100;
    // A seam the rows placed on little evidence, and the travel the clicks
    // give it instead.
    struct Outvoted {
        int seam = 0;
        int rowsTravel = 0;
        int travel = 0;
        double support = 0;
    };
    // Seams of `stitched` the clicks outvote: a stretch between two rests,
    // every seam in it placed by exact rows, travelled other than its clicks
    // times the step the other stretches show (and, short of them, the page
    // moved on after it, so its end did not stop it), and just one seam in
    // it was placed on little evidence: that seam takes up the difference.
    static std::vector<Outvoted> outvoted(const std::vector<Rest> &rests, const StitchResult &stitched);

private:
    std::vector<Rest> m_rests;
};
