#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

// Per-frame table for cheap luma grids of full-width horizontal strips.
//
// The frame's columns are split into `bins` equal column bins; for every row
// the table holds the running sum (over rows from the top) of each bin's luma.
// A grid of any strip [y, y + h) scaled to `rows` grid rows then costs
// rows × bins additions, whatever the strip's pixel size, so the seam search
// can score many candidate overlaps against the same two frames.
//
// Luma is 0.299 R + 0.587 G + 0.114 B of the stored 8-bit components; a grid
// value is the box average over its pixels, rounded (halves up) and clamped to
// 0…255. Reads Format_ARGB32_Premultiplied, ARGB32 and RGB32 directly; other
// formats are converted first.
class LumaRowTable {
public:
    LumaRowTable() = default;
    LumaRowTable(const QImage &image, int bins);

    bool isNull() const { return m_bins <= 0 || m_height <= 0; }
    int bins() const { return m_bins; }
    int height() const { return m_height; }

    // Fills `out` (bins × rows values, row-major) with the grid of the rows
    // [y, y + h) of the frame. False when the strip leaves the frame or is empty.
    bool grid(int y, int h, int rows, std::vector<uint8_t> &out) const;

    // Mean luma of each bin in one pixel row (bins values).
    void rowLuma(int y, float *out) const;

private:
    int m_bins = 0;
    int m_height = 0;
    std::vector<int> m_binWidth;    // pixels per bin
    std::vector<int64_t> m_prefix;  // (height + 1) × bins sums of luma × 1000
};

// Luma × 1000 of one 32-bit pixel (0xAARRGGBB), exact in integers.
inline int lumaMilli(uint32_t p) {
    return 299 * int((p >> 16) & 0xff) + 587 * int((p >> 8) & 0xff) + 114 * int(p & 0xff);
}

// Formats read in place: 32-bit 0xAARRGGBB pixels.
inline bool isLumaReadable(QImage::Format format) {
    return format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_ARGB32 ||
           format == QImage::Format_RGB32;
}

// The image in a layout the luma readers take directly (no copy when it
// already is one).
QImage lumaReadable(const QImage &image);
