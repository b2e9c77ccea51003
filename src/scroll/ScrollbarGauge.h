#pragma once

#include <QImage>
#include <QRect>

#include <cmath>
#include <optional>
#include <vector>

// Reads the page's own scroll position from its vertical scrollbar: a strip
// of the screen beside the captured area (or its own right edge) holding a
// classic scrollbar, a track of one colour running the height of the view
// with a thumb of another colour on it. The thumb's length is to the bar's
// length what the view is to the page, so its move, scaled by bar ÷ thumb,
// is the page's travel in screen pixels. That settles steps whose rows fit
// several travels (a table of identical rows) and tells a page that moved by
// whole repeats of a plain pattern from one that did not move. Pure
// functions, in the strip's pixels.
namespace ScrollbarGauge {

struct Thumb {
    int column = 0;     // the strip column it was read in
    int top = 0;        // first row of the thumb
    int length = 0;     // rows of the thumb
    int barTop = 0;     // first row of the bar (track and buttons)
    int barBottom = 0;  // one past its last row
    // The thumb's middle row, to a fraction of a row: its antialiased ends
    // weighed in, so it moves smoothly where the run of its exact colour
    // gains or loses a row at either end.
    double centre = 0;
    int bar() const { return barBottom - barTop; }
    // Rows of page travel one row of thumb travel stands for.
    double scale() const { return length > 0 ? double(bar()) / length : 0.0; }
};

// The scrollbar in `strip` whose bar spans at least the rows
// [areaTop, areaBottom) (it belongs to the view the area lies in); none when
// no column holds one (no scrollbar, an overlay scrollbar that is hidden,
// page content only).
std::optional<Thumb> read(const QImage &strip, int areaTop, int areaBottom);

// The page's travel between two readings of the same bar, in screen pixels
// (positive: towards the page's end); none when the readings are not of the
// same bar and thumb size.
std::optional<double> travel(const Thumb &before, const Thumb &after);

// Whether the page moved between two readings of the same bar: both ends of
// the thumb moved by more than a row the same way. A thumb pressed against
// an end of the bar reads a few rows shorter, which travel() refuses; this
// still tells a page that moved from one that did not.
bool moved(const Thumb &before, const Thumb &after);

// How far a travel read from the thumb may be off: a row of thumb position
// at either reading, and the thumb's drawn ends (rounded, inset from the
// track) making it look a little shorter than it stands for.
double tolerance(const Thumb &thumb, double travel);

// The one of `candidates` (travels the rows allow for `clicks` clicks, the
// same travel per click for every click) that the scrollbar's `read` travel
// over those clicks singles out; none when it is not clearly closest to one.
std::optional<int> pick(const std::vector<int> &candidates, double read, double tolerance);

// The stitched page's length checked against the scrollbar's range: how far
// the stitch placed the last frame it could compare below the first, and
// how far the thumbs read at those frames say the page moved.
struct RangeCheck {
    int frame = 0;        // the frame compared with the first
    double stitched = 0;  // rows between the two frames' tops in the result
    double read = 0;      // the same read from the thumbs
    double tolerance = 0;
    bool agrees() const { return std::abs(stitched - read) <= tolerance; }
};

// `thumbs[i]`: the scrollbar as frame i was grabbed; `positions[i]`: the row
// of the result frame i's top was placed at (none for a frame left out). The
// last placed frame whose thumb reads against the first frame's (the same
// bar, the same thumb size: a thumb pressed shorter at the bar's end is
// passed over for an earlier frame) is compared; none when no such pair
// spans a travel.
//
// `rowsPerThumbRow`, where given, is the page's travel per row of thumb
// travel measured on the run itself (calibratedScale), used in place of the
// thumb's proportions: the thumb stands for the view's share of the track
// between the bar's step buttons, and is drawn a whole number of rows long,
// so bar ÷ thumb can be several per cent off over a long page.
std::optional<RangeCheck> checkRange(const std::vector<std::optional<Thumb>> &thumbs,
                                     const std::vector<std::optional<int>> &positions,
                                     std::optional<double> rowsPerThumbRow = std::nullopt);

// The page's travel per row of thumb travel over the steps whose travel the
// rows established (`travels[i]`: frame i − 1 to frame i, none where not
// established), between readings of the same bar and thumb size; none when
// those steps move the thumb less than kCalibrationRows rows in all.
constexpr int kCalibrationRows = 48;
std::optional<double> calibratedScale(const std::vector<std::optional<Thumb>> &thumbs,
                                      const std::vector<std::optional<int>> &travels);

}  // namespace ScrollbarGauge
