#pragma once

#include "scroll/FrameSource.h"

#include <QImage>

#include <vector>

// Fixed bands at the top and bottom of a Scroll Snip's frames: a sticky
// header or footer, a toolbar, a cookie bar. They appear in every frame at the
// same screen position; the stitched image shows them once.
namespace StickyBands {

enum class StickyEdge { top, bottom };

// The run of rows, counted from the edge, that are identical in every frame
// at the same screen position (at most `cap` rows). Its inner edge is the
// first row that differs in any frame.
// Reads each frame once.
int fixedRows(const FrameSource &frames, StickyEdge edge, int cap);
int fixedRows(const std::vector<QImage> &frames, StickyEdge edge, int cap);

// A band estimated from coarse strips of the first frames (at most 6): the
// strips 8 rows apart that look alike in most frames, without a model of the
// page's motion. In 8-row steps; 0 when there is none.
int estimatedHeight(const std::vector<QImage> &frames, StickyEdge edge);
int estimatedHeight(const FrameSource &frames, StickyEdge edge);

// The band the stitcher uses: the exact run of identical rows, unless the
// estimate (from the motion model or the strips) reaches more than a cell
// further and the rows up to about there are the same in every frame but for
// a small part (a bar with a clock or a spinner in it): they count as the bar
// too, up to the first row that is not.
int measure(const FrameSource &frames, StickyEdge edge, int estimate);
// Both bands as measure() finds them, each frame read once.
struct Edges {
    int top = 0;
    int bottom = 0;
};
Edges measureEdges(const FrameSource &frames, int topEstimate, int bottomEstimate);
int measure(const std::vector<QImage> &frames, StickyEdge edge, int estimate);

// Whether the bottom `rows` rows of `frame` are a horizontal scrollbar (a
// track along the whole width with a shorter thumb on it) and nothing else:
// the window's, not the page's, so no footer to draw. `scale`: pixels per
// point; a band taller than a scrollbar is never one.
bool isHorizontalScrollbar(const QImage &frame, int rows, double scale);

// The rows from the top, at most `limit`, that two frames show alike with
// something drawn in them, where rows below differ: an element that sticks
// to the top once the page has scrolled to it (a table's heading) is a
// fixed header between those two frames. 0 for plain space and for frames
// alike throughout (a page that did not move).
int stuckTopRows(const QImage &a, const QImage &b, int limit);

// Pixels of row `ya` of `a` equal to row `yb` of `b` (RGB32's unused byte
// ignored), over the columns both have. 32-bit frames.
int equalPixels(const QImage &a, int ya, const QImage &b, int yb);

// The largest band measure() reports: 40 % of the frame.
int cap(const FrameSource &frames);
int cap(const std::vector<QImage> &frames);

}  // namespace StickyBands
