#pragma once

#include "scroll/FrameRows.h"

#include <QString>

#include <optional>
#include <vector>

// Finds the page's travel between two frames from exact pixels: the rows a
// screen capture shows again after a scroll are the same pixels, so at the
// true travel every cell of the overlap (all columns, every row between the
// fixed bars) equals the cell the previous frame showed `travel` rows lower.
//
// Candidates come from a vote (each cell of the newer frame finds the rows of
// the older frame that hold the same pixels); each candidate is then checked
// over its whole overlap. Cells that stay put between the two frames (a fixed
// sidebar, a floating button) are left out, and a few differing cells are
// tolerated (the edge of a floating element); so are a few rows at the edge
// of a fixed bar (its shadow over the passing content) and columns at the frame's
// sides where most cells differ (a sidebar that became sticky, or scrolls on
// its own), when the rest of the overlap agrees by itself. Evidence is weighted by how
// rare a cell is: a line of text counts fully, a plain border repeated down
// the page hardly at all.
//
// When more than one travel makes the overlap agree, the one the most
// evidence confirms is preferred, and the result says whether the evidence
// singles it out; it does not when another travel is nearly as well
// confirmed (repeated rows, identical blocks).
//
// Where no travel agrees over its whole overlap, a travel at which every row
// below a band at the top of the newer frame agrees still does: an element
// at the top of the view changed as the page scrolled (a header that
// collapsed or pinned itself once the page left its top). Those rows lie in
// the overlap, so the image takes them from the older frame. Where that
// element's change moved the page by a fraction of a row, the rows below it
// agree at a travel or the one next to it (LayoutShiftMatch).
//
// Frames grabbed while the page moves by hand may be half painted: the
// browser shows tiles it has not drawn yet in one plain colour. Where the
// span allows it, a cell plain in the older frame that the newer one shows
// with content is such a tile filled in, not a difference.
namespace ExactSeamMatch {

struct Span {
    int topSkip = 0;     // first row below the fixed header, in both frames
    int prevBottom = 0;  // first row of the previous frame's footer
    int curBottom = 0;   // first row of the current frame's footer
    // The older frame may show tiles not painted yet (plain cells).
    bool olderMayBeUnpainted = false;
};

struct Candidate {
    int travel = 0;           // rows the content moved up
    double support = 0;       // rarity-weighted cells that agree
    int confirmedRows = 0;    // rows with an agreeing cell and none that differ
    int compared = 0;         // cells with something in them
    int differing = 0;        // cells that differ
    bool consistent = false;  // few enough differing cells
    int sideColumns = 0;      // columns at the sides left out of the check
    int fringeRows = 0;       // rows at a fixed bar's edge left out of the check
    int changedTopRows = 0;   // rows at the top of the newer frame that changed, left out
    int shiftedRows = 0;      // rows that agree one row further or nearer: the layout moved by a fraction of a row
    int filledCells = 0;      // cells plain in the older frame, with content in the newer
    int backgroundCells = 0;  // of the differing: the background in the older, another plain colour in the newer
    int drawnInBoth = 0;      // of the compared: content in both frames (neither a plain tile)
    int drawnDiffering = 0;   // of those: cells that differ
    double differingShare() const { return compared ? double(differing) / compared : 1.0; }
};

enum class Verdict {
    noEvidence,  // nothing in the overlap to compare, or no travel agrees
    unmoved,     // the frames show the same rows: the page did not move
    unique,      // one travel agrees and the evidence singles it out
    ambiguous,   // several travels agree about equally well
};

struct Result {
    Verdict verdict = Verdict::noEvidence;
    // Travels whose overlap agrees with enough evidence, best first.
    std::vector<Candidate> agreeing;
    // Whether any cell of the overlap region had content at all.
    bool hasContent = false;
    // Whether some travel's overlap agreed cell for cell, if with too little
    // evidence to count: the frames are exact copies of the page, so a cut
    // whose rows differ is wrong (with frames that differ everywhere, from
    // noise or re-rendering, it says nothing).
    bool framesAreExact = false;
    const Candidate *best() const { return agreeing.empty() ? nullptr : &agreeing.front(); }
};

// Least rarity-weighted evidence for a travel to count: about one short line
// of text.
inline constexpr double kMinSupport = 8.0;
// A travel agrees when at most this share of the compared cells differ.
inline constexpr double kMaxDiffering = 0.10;
// A cut where at least this share of the compared cells differ is wrong.
inline constexpr double kContradicted = 0.5;
// Another agreeing travel with at least this share of the best one's
// evidence leaves the choice open.
inline constexpr double kRivalShare = 0.5;

Result match(const FrameRows &previous, const FrameRows &current, const Span &span);

// Whether a checked travel is clearly wrong: most cells with content differ.
bool contradicted(const Candidate &c);

// Whether a checked travel is clearly wrong where both frames are drawn:
// most cells with content in both differ. Cells plain in either frame (a
// tile not painted yet) say nothing either way.
bool contradictedWhereDrawn(const Candidate &c);

// One travel checked over its whole overlap (static cells left out).
Candidate evaluate(const FrameRows &previous, const FrameRows &current, const Span &span, int travel);

// "269px (support 310, 0/412 differ)" for the log.
QString describe(const Candidate &c);

}  // namespace ExactSeamMatch
