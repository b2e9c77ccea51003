#pragma once

#include "scroll/SeamFrame.h"
#include "scroll/StitchResult.h"

#include <QImage>

class FrameRows;
class StitchCanvas;

// Rows a browser scrolled by hand showed as tiles it had not drawn yet, in
// one frame, and drawn in the next: the stitch takes them from the frame
// that drew them.
namespace UnpaintedRows {

// Whether `newer`'s row `y` shows drawn what `older`'s row `py` showed
// unpainted (see the definition).
bool drawnSince(const FrameRows &olderRows, const QImage &older, int py, const QImage &newer, int y);

// Writes over the canvas the overlap rows of `current` that show drawn what
// `reference` showed unpainted; returns how many rows were written, and
// `filled` spans them (see the definition).
int fill(StitchCanvas &canvas, const ScrollStitcher::SeamFrame &reference, int referenceRows, int footer,
         const ScrollStitcher::SeamFrame &current, int top, int cropY, int travel, int fringe, UndrawnRows &filled);

}  // namespace UnpaintedRows
