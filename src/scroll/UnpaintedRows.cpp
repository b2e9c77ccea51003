#include "scroll/UnpaintedRows.h"

#include "scroll/FrameRows.h"
#include "scroll/StitchCanvas.h"

#include <algorithm>
#include <vector>

namespace UnpaintedRows {

// Whether `newer`'s row shows drawn what `older`'s row showed unpainted:
// they differ, and every pixel where they do is, in the older row, the
// plain colour of one of its plain cells (a tile not drawn yet; a shadow or
// anything else over the page differs elsewhere too).
bool drawnSince(const FrameRows &olderRows, const QImage &older, int py, const QImage &newer, int y) {
    std::vector<QRgb> plainColours;
    const int width = std::min(older.width(), newer.width());
    const auto *a = reinterpret_cast<const QRgb *>(older.constScanLine(py));
    const auto *b = reinterpret_cast<const QRgb *>(newer.constScanLine(y));
    for (int s = 0; s < olderRows.segments(); ++s) {
        if (!olderRows.flat(py, s)) continue;
        const QRgb c = olderRows.colour(py, s) & 0xffffffu;
        if (std::find(plainColours.begin(), plainColours.end(), c) == plainColours.end()) plainColours.push_back(c);
    }
    if (plainColours.empty()) return false;
    bool differs = false;
    for (int x = 0; x < width; ++x) {
        if (((a[x] ^ b[x]) & 0xffffffu) == 0) continue;
        if (std::find(plainColours.begin(), plainColours.end(), a[x] & 0xffffffu) == plainColours.end()) return false;
        differs = true;
    }
    return differs;
}

// The overlap rows of `current` (from `top` to `cropY`, `travel` rows below
// in `reference`) that show drawn what the reference showed unpainted,
// written over the canvas's rows from the reference (its last
// `referenceRows`, ending at its footer); returns how many rows were written.
// Rows just under a fixed header (`top` > 0, within `fringe`) must also
// show content in a cell the reference showed plain: the bar's shadow over
// plain rows looks like a row drawn since.
int fill(StitchCanvas &canvas, const ScrollStitcher::SeamFrame &reference, int referenceRows, int footer,
         const ScrollStitcher::SeamFrame &current, int top, int cropY, int travel, int fringe, UndrawnRows &filled) {
    const QImage &older = reference.image(), &newer = current.image();
    if (older.depth() != 32 || newer.depth() != 32) return 0;
    const int referenceBottom = older.height() - footer;
    int written = 0;
    const FrameRows &olderRows = reference.rows(), &newerRows = current.rows();
    for (int y = std::max(0, top); y < std::min(cropY, newer.height()); ++y) {
        const int py = y + travel;
        if (py < 0 || py >= referenceBottom || referenceBottom - py > referenceRows) continue;
        if (!drawnSince(olderRows, older, py, newer, y)) continue;
        bool filledCell = false;
        for (int s = 0; s < newerRows.segments() && !filledCell; ++s)
            filledCell = olderRows.flat(py, s) && !newerRows.flat(y, s);
        if (top > 0 && y < top + fringe && !filledCell) continue;
        const int row = canvas.height() - (referenceBottom - py);
        if (!canvas.overwrite(row, newer, y, 1)) continue;
        filled.top = written == 0 ? row : std::min(filled.top, row);
        filled.bottom = written == 0 ? row + 1 : std::max(filled.bottom, row + 1);
        ++written;
    }
    return written;
}

}  // namespace UnpaintedRows
