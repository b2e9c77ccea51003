#pragma once

#include "scroll/FrameRows.h"

#include <QString>

#include <optional>
#include <vector>

// How far the page under an automatic Scroll Snip really moved, from settled
// frames: the travels whose whole overlap agrees pixel for pixel, weighed
// with what the run commanded (whole wheel clicks of a measured size) and
// what earlier steps measured. Pure functions, in frame pixels.
namespace WheelTravel {

// What two settled frames say about the travel between them.
struct Evidence {
    enum class Kind {
        none,       // no overlap agrees: moved further than the frame, or the rows changed
        unmoved,    // the frames show the same rows
        unique,     // one travel agrees and the rows single it out
        ambiguous,  // several travels agree (repeated rows)
    };
    Kind kind = Kind::none;
    // Every agreeing travel, best confirmed first.
    std::vector<int> travels;
    // Whether the overlap had anything in it to compare (not plain space).
    bool hasContent = false;
    // Whether the commanded travel's overlap agrees cell for cell (if with
    // too little in it to count as evidence of its own, or nothing but plain
    // or striped rows): the rows don't rule the command out.
    bool commandAgrees = false;
    // The frames are the same pixels and hold nothing but plain rows, or
    // too little besides them to single out a place (a few rows of a line
    // at the area's edge) (kind unmoved): the page did not move, or moved
    // by whole repeats — the frames can't tell which.
    bool plainSame = false;
    // Rows at the top of the newer frame that an element stuck there since
    // the older one covers (all rows below them agree at the command).
    int stuckRows = 0;
    // The travel holds for rows below an element that changed as the page
    // left its top and moved the rest by a fraction of a row: it says how
    // far this step went, not how far a wheel click goes.
    bool layoutShifted = false;
};

// Rows at the top of `current` that differ from what `previous` showed
// `travel` rows lower, where every row below them down to the overlap's end
// agrees and holds content: an element that has just stuck to the top covers
// them. 0 when there is no such band (at most `cap` rows).
int newlyStuckRows(const FrameRows &previous, const FrameRows &current, int travel, int cap);

// `commanded`: the travel the clicks should have given, checked on its own.
Evidence measure(const FrameRows &previous, const FrameRows &current, std::optional<int> commanded = std::nullopt);

// Frames of nothing but plain rows that look the same, after a step the
// page's scrollbar says moved the page: it moved by whole repeats of the
// rows, which no rows can tell apart. The evidence is then that no travel
// was singled out (kind none), and the command, checked cell for cell in
// measure(), is what can place the step.
void movedByWholeRepeats(Evidence &evidence);

// The travel of one step and whether the seam it gives can be trusted.
struct Decision {
    std::optional<int> travel;  // none: nothing placed the frame
    bool certain = false;
    QString why;  // for the log
    // Certain only if the page moved on after this step: the command, not
    // the rows, picked the travel, and a page moves less than commanded
    // where it ends.
    bool untilEnd = false;
};

// `commanded`: the travel the wheel clicks should give (clicks × measured
// click); `commandConfirmed`: earlier steps moved exactly as commanded. A
// commanded travel the rows agree with wins over better-confirmed rivals; a
// single agreeing travel is taken as it is (the page ended, or moved more
// than asked); rows that fit several travels but not the commanded one, or
// no rows at all, leave the seam uncertain unless the commanded travel has
// been confirmed and the overlap is plain space. Rows that single out a
// travel while the commanded one lines up cell for cell too (a plain or
// striped overlap with a speck of content) give the command once the click
// has been confirmed, and leave the seam uncertain before that. Where
// the command rather than the rows picked the travel, the decision holds
// `untilEnd`.
Decision decide(const Evidence &evidence, std::optional<int> commanded, bool commandConfirmed);

// The size of one wheel click from probes of `clicks[i]` clicks each: the
// per-click travel every probe agrees with (within a pixel). Probes that saw
// nothing are left out; none when fewer than two probes agree, or when
// several sizes fit them all (repeated rows). Where no one size fits them
// all (a late click counted with the next probe, a click split over two),
// the size that more probes single out than any other, at least two.
struct Probe {
    int clicks = 0;
    Evidence evidence;
};
std::optional<int> pixelsPerClick(const std::vector<Probe> &probes);
// Every per-click travel all the probes allow (one when the rows settle it,
// several on rows that repeat); empty when none fits them all.
std::vector<int> perClickCandidates(const std::vector<Probe> &probes);

// The travels within `tolerance` of `read` at which every cell of the whole
// overlap agrees (cells the same at the same place in both frames left out):
// where the page stopped short of the command at its end and its rows are
// too plain to single the travel out, the scrollbar narrows it to these.
std::vector<int> travelsNear(const FrameRows &previous, const FrameRows &current, double read, double tolerance);

// A decision weighed against the page's scrollbar, which read the step as
// `read` ± `tolerance` screen pixels; `near` are the travels within that
// whose overlap agrees (travelsNear()). Where the rows fit several travels,
// or single none out (plain or striped rows, a step back that did not land
// where the clicks say), and only one lies near the reading, that one is
// the travel, and it no longer depends on the page moving on; a travel only the command chose that
// the scrollbar contradicts is no longer certain. Rows that single out a
// travel stand (the caller checks the scrollbar against them), but where
// the `commanded` travel lines up cell for cell as well and the reading
// agrees with it and not with the rows' travel, the command is certain.
Decision withScrollbar(const Evidence &evidence, Decision decision, double read, double tolerance,
                       const std::vector<int> &near, std::optional<int> commanded = std::nullopt);

// Whether rows that single out `rowsTravel` may have been fooled by content
// that repeats further down the page: the scrollbar, read against a line
// fitted through kept frames placed with certainty (`fromLine`), puts the
// page more than `slack` further on than the rows, and the rows fall short
// of the `commanded` travel as well. Moved by a whole repeat and more, a
// page shows rows that agree at a shorter travel cell for cell; the rows
// alone can't tell, so such a step is not certain.
bool repeatMayFoolRows(int rowsTravel, double read, double slack, bool fromLine, std::optional<int> commanded);

// Rows every step keeps in common with the frame before: a sixteenth of the
// moving band, at least 32 (fewer only in a band too short for that). Steps
// are as long as that allows, so a long page takes few frames; the travel
// of a step comes from the confirmed click size, the scrollbar and these
// rows together, and the seam is cut inside them.
int minimumOverlap(int band);

// Whole clicks per step so that the band keeps at least minimumOverlap rows;
// 0 when even one click moves the page too far for any overlap.
int clicksPerStep(int perClick, int band);

}  // namespace WheelTravel
