/*
 * Counts one-coloured rows inward from the edges of the band between a frame's bars, and judges
 * from the counts whether one frame is blank or two meet over a blank.
 */
#include "scroll/PlainGap.h"

#include <algorithm>

namespace PlainGap {

namespace {

// `colour` must have its top byte clear, since the pixels are masked before comparing; whollyPlain
// and between check for 32-bit depth first.
bool rowIs(const QImage &frame, int y, QRgb colour) {
    const auto *line = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
    return std::all_of(line, line + frame.width(), [colour](QRgb p) { return (p & 0xffffffu) == colour; });
}

}  // namespace

int plainRowsAbove(const QImage &frame, int begin, int end, QRgb colour) {
    int rows = 0;
    while (end - 1 - rows >= begin && rowIs(frame, end - 1 - rows, colour)) ++rows;
    return rows;
}

int plainRowsBelow(const QImage &frame, int begin, int end, QRgb colour) {
    int rows = 0;
    while (begin + rows < end && rowIs(frame, begin + rows, colour)) ++rows;
    return rows;
}

bool whollyPlain(const QImage &frame, int header, int footer) {
    if (frame.depth() != 32 || frame.width() < 1) return false;
    const int top = std::max(0, header), bottom = frame.height() - std::max(0, footer);
    if (bottom <= top) return false;
    const QRgb colour = reinterpret_cast<const QRgb *>(frame.constScanLine(top))[0] & 0xffffffu;
    return plainRowsBelow(frame, top, bottom, colour) == bottom - top;
}

bool between(const QImage &older, const QImage &newer, int header, int footer) {
    if (older.size() != newer.size() || older.depth() != 32 || newer.depth() != 32 || older.width() < 1) return false;
    const int top = std::max(0, header), bottom = older.height() - std::max(0, footer);
    const int content = bottom - top;
    if (content <= 0) return false;
    // One pixel is enough: if its row or the newer frame's first row isn't wholly this colour,
    // that count is 0 and the test fails.
    const QRgb colour = reinterpret_cast<const QRgb *>(older.constScanLine(bottom - 1))[0] & 0xffffffu;
    const int tail = plainRowsAbove(older, top, bottom, colour), head = plainRowsBelow(newer, top, bottom, colour);
    // With 800 content rows, counts of 200 and 50 pass in either order; 300 and 40 fail.
    return std::max(tail, head) >= std::max(1, content / kLongSide) &&
           std::min(tail, head) >= std::max(1, content / kShortSide);
}

}  // namespace PlainGap
