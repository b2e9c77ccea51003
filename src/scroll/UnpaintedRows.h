#pragma once

#include "scroll/SeamFrame.h"
#include "scroll/StitchResult.h"

#include <QImage>
#include <QPoint>

#include <optional>
#include <vector>

class FrameRows;
class StitchCanvas;

// Rows a browser scrolled by hand showed as tiles it had not drawn yet, in
// one frame, and drawn in the next: the stitch takes them from the frame
// that drew them.
namespace UnpaintedRows {

// Whether `newer`'s row `y` shows drawn what `older`'s row `py` showed
// unpainted (see the definition).
bool drawnSince(const FrameRows &olderRows, const QImage &older, int py, const QImage &newer, int y);

// The reference's last `rows`, where a link address may cover it; with
// `only`, nothing else is filled (the seam's rows agreed everywhere else).
struct AddressBand {
    int rows = 0;
    bool only = false;
};

// Writes over the canvas the overlap rows of `current` that show drawn what
// `reference` showed unpainted; returns how many rows were written, and
// `filled` spans them; the rows above the reference's own it showed
// unpainted too are added to `alsoUndrawn` (see the definition).
int fill(StitchCanvas &canvas, const ScrollStitcher::SeamFrame &reference, int referenceRows, int footer,
         const ScrollStitcher::SeamFrame &current, int top, int cropY, int travel, int fringe,
         const AddressBand &address, UndrawnRows &filled, std::vector<UndrawnRows> &alsoUndrawn);

// What the pointer may have left in the canvas's rows. The rows it passed
// over so far: the page moves under a pointer at rest, so it passes every
// row between its places in two frames, and what the browser lit there may
// still show lit frames later (it updates what the pointer hovers only once
// the page stops), which looks like a tile drawn since. And each placed
// frame's bottom rows, where the browser shows the address of a link under
// the pointer over the page.
class PointerTraces {
public:
    // `reach`: rows either side of the pointer a hover may light; `band`:
    // the bottom rows a link address may cover.
    PointerTraces(int reach, int band) : m_reach(reach), m_band(band) {}
    // A frame placed with its row 0 at the canvas's row `top`, showing page
    // rows above its row `shownBottom`.
    void place(qint64 top, int shownBottom, const std::optional<QPoint> &pointer);
    // Whether the canvas's `row` lies within reach of the rows passed over,
    // or of those passed on to `current` (a frame's pointer, in the canvas's
    // rows).
    bool near(qint64 row, std::optional<qint64> current) const;
    // Whether the canvas's `row` lies in the bottom rows of a frame placed
    // lately.
    bool inAddressBand(qint64 row) const;

private:
    // Frames placed lately whose bands are kept: more than overlap a frame.
    static constexpr size_t kBands = 64;
    int m_reach;
    int m_band;
    std::optional<qint64> m_last;                    // the last placed frame's pointer
    std::vector<std::pair<qint64, qint64>> m_swept;  // rows passed over, disjoint spans [from, to] in order
    std::vector<std::pair<qint64, qint64>> m_bands;  // the bands [from, to) of the last frames placed
};

// A newer frame's place over the canvas: its row 0 at the canvas's row
// `top`, its rows from `from` to `end` looked at, its pointer (in the
// canvas's rows) where it lay over the frame; `before`, the frame it is
// joined to (the same size).
struct NewerFrame {
    const QImage &image;
    const QImage &before;
    qint64 top = 0;
    int from = 0;
    int end = 0;
    std::optional<qint64> pointer;
};

// Blank rows alike in two frames between lines of text, at most (points).
constexpr double kLineGapPoints = 24;
// The least height of rows drawn since that tells a tile not drawn yet from
// a page laid out anew (points): a few lines of text.
constexpr double kBlockPoints = 40;

// Writes over the canvas the rows it holds from frames before the reference
// (above its last `referenceRows`) that `current` shows drawn where the
// canvas shows unpainted tiles: a browser may leave a stretch undrawn over
// several frames, and the one that added it was not the reference, and may
// have shown a link address over some of them. None the pointer passed over
// is written; returns how many rows were, and `filled` spans them (see the
// definition). `scale`: pixels per point.
int fillOlder(StitchCanvas &canvas, int referenceRows, const NewerFrame &current, const PointerTraces &traces,
              double scale, UndrawnRows &filled);

}  // namespace UnpaintedRows
