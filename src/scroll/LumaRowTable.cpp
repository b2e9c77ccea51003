#include "scroll/LumaRowTable.h"

#include <algorithm>

QImage lumaReadable(const QImage &image) {
    if (image.isNull() || isLumaReadable(image.format())) return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

namespace {

// Bin boundaries: bin c covers [c·n/bins, (c+1)·n/bins), widened to one
// pixel when the source is narrower than the grid.
inline int binStart(int c, int n, int bins) {
    return int(int64_t(c) * n / bins);
}
inline int binEnd(int c, int n, int bins) {
    return std::max(binStart(c + 1, n, bins), std::min(n, binStart(c, n, bins) + 1));
}

}  // namespace

LumaRowTable::LumaRowTable(const QImage &source, int bins) {
    if (source.isNull() || bins <= 0) return;
    const QImage image = lumaReadable(source);
    const int width = image.width();
    m_bins = bins;
    m_height = image.height();
    m_binWidth.resize(bins);
    std::vector<int> starts(bins), ends(bins);
    for (int c = 0; c < bins; ++c) {
        starts[c] = std::min(binStart(c, width, bins), width - 1);
        ends[c] = binEnd(c, width, bins);
        m_binWidth[c] = ends[c] - starts[c];
    }
    m_prefix.assign(size_t(m_height + 1) * bins, 0);
    std::vector<int> rowLuma(width);
    for (int y = 0; y < m_height; ++y) {
        const auto *line = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) rowLuma[x] = lumaMilli(line[x]);
        const int64_t *above = &m_prefix[size_t(y) * bins];
        int64_t *row = &m_prefix[size_t(y + 1) * bins];
        for (int c = 0; c < bins; ++c) {
            int64_t sum = 0;
            for (int x = starts[c]; x < ends[c]; ++x) sum += rowLuma[x];
            row[c] = above[c] + sum;
        }
    }
}

bool LumaRowTable::grid(int y, int h, int rows, std::vector<uint8_t> &out) const {
    if (isNull() || rows <= 0 || h <= 0 || y < 0 || y + h > m_height) return false;
    out.resize(size_t(rows) * m_bins);
    for (int r = 0; r < rows; ++r) {
        const int y0 = y + binStart(r, h, rows);
        const int y1 = y + binEnd(r, h, rows);
        const int64_t *top = &m_prefix[size_t(y0) * m_bins];
        const int64_t *bottom = &m_prefix[size_t(y1) * m_bins];
        for (int c = 0; c < m_bins; ++c) {
            const int64_t count = int64_t(y1 - y0) * m_binWidth[c];
            const int64_t sum = bottom[c] - top[c];
            // Rounded average of luma × 1000 over `count` pixels, back to 0…255.
            const int64_t v = (2 * sum + count * 1000) / (count * 2000);
            out[size_t(r) * m_bins + c] = uint8_t(std::clamp<int64_t>(v, 0, 255));
        }
    }
    return true;
}

void LumaRowTable::rowLuma(int y, float *out) const {
    const int64_t *top = &m_prefix[size_t(y) * m_bins];
    const int64_t *bottom = &m_prefix[size_t(y + 1) * m_bins];
    for (int c = 0; c < m_bins; ++c) out[c] = float(double(bottom[c] - top[c]) / (double(m_binWidth[c]) * 1000.0));
}
