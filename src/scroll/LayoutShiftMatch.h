#pragma once

#include "scroll/ExactSeamMatch.h"
#include "scroll/FrameRows.h"

#include <optional>

// The travel between two frames of a page whose layout moved by a fraction
// of a row as it scrolled: an element at the top that collapsed or pinned
// itself once the page left its top by, say, 67.41 CSS pixels. The browser
// draws every element on whole rows, each rounded its own way, so no one
// travel makes the whole overlap agree: most rows agree at one travel, the
// others at the travel one row further or nearer, and the rows at the top of
// the newer frame show the changed element. Exact pixels still tell the
// travel when, below that band, almost every row with content agrees at the
// one travel or at its neighbour, and no other pair of travels does too.
//
// The result is cut at the travel most rows agree with: the rows above the
// seam come from the older layout and those below from the newer, which no
// whole travel joins more closely.
namespace LayoutShiftMatch {

// Least share of the rows with content below the changed band that must
// agree at the travel or at its neighbour, and the most cells of them that
// may differ (shapes blended at a fraction of a row rather than drawn on
// whole rows differ in a cell or two of their rows).
inline constexpr double kMinAgreeingRows = 0.8;
inline constexpr double kMaxDiffering = 0.05;
// Least rows with content below the changed band, and least of them agreeing
// at the travel itself.
inline constexpr int kMinRows = 8;

// The travel, as a candidate of the exact match: `shiftedRows` rows agree one
// row apart, `changedTopRows` at the top of the newer frame changed. None
// when no travel and neighbour explain the overlap, or when two travels
// further apart than a row both do.
std::optional<ExactSeamMatch::Candidate> find(const FrameRows &previous, const FrameRows &current,
                                              const ExactSeamMatch::Span &span);

}  // namespace LayoutShiftMatch
