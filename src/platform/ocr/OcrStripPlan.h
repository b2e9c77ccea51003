#pragma once

#include <QImage>

#include <vector>

// One strip of an image handed to the engine on its own: rows
// [top, top + height), and the rows [ownFrom, ownTo) whose lines it owns (a
// line belongs to the strip that holds its box's centre row). Neighbouring
// strips overlap, so a line near a cut is whole in the strip that owns it.
struct OcrStrip {
    int top = 0;
    int height = 0;
    int ownFrom = 0;
    int ownTo = 0;
};

// Where an image is cut into strips. Tall images (long Scroll Snips) are cut
// every ~2048 rows: Tesseract's page layout analysis grows faster than the
// page, so a 1500 x 20000 snip takes four times as long in one piece as in
// strips. An image no taller than wide (a screen, 4K ones too) is not cut
// by height. A page may also be cut into `bands` strips of about equal work so
// that several engines read it side by side.
//
// Each cut is put in the middle of the gap between text lines nearest to
// where it is wanted (see cutNear()), and the strips overlap by little more
// than the gap either side of it, so few lines are read twice. Where no gap is near (a
// photo, text lines of two columns that never leave a common gap), the
// strips overlap by 128 rows either side of the wanted cut and each line
// belongs to the strip that holds its box's centre row: right for lines up
// to 128 rows tall.
namespace OcrStripPlan {

inline constexpr int kStripHeight = 2048;
inline constexpr int kFallbackOverlap = 256;
// Rows each strip keeps past a cut made in a gap, beyond the gap's height.
inline constexpr int kGapMargin = 8;
// The fewest rows in a band worth reading on an engine of its own.
inline constexpr int kMinimumBandHeight = 240;

// The strips of the 8-bit grey `grey`, top to bottom, covering every row;
// one strip when the image needs no cut.
std::vector<OcrStrip> plan(const QImage &grey, int bands);

}  // namespace OcrStripPlan
