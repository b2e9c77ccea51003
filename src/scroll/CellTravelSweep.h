#pragma once

#include "scroll/PageMotionAnalyzer.h"

#include <QImage>
#include <QRect>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

// The travel sweep of the page-motion analysis: cell planes of 8 × 8 pixel
// luma sums that can start at any pixel row, and the search for the travel
// at which the newer frame's textured cells best match the older frame.
// Pure functions of their arguments; any thread.
namespace CellTravelSweep {

using PageMotionAnalyzer::kCell;
using PageMotionAnalyzer::kMatch;
using PageMotionAnalyzer::kTexture;

// One image's luma in 8-pixel-wide cell columns, summed over every run of 8
// rows: the cell starting at any pixel row, not only at multiples of 8. The
// page rarely travels a multiple of the cell height; comparing cells shifted
// by the exact travel keeps text cells comparable, where whole-cell shifts
// would leave them up to half a cell apart and let chance matches of empty
// cells decide.
class CellPlane {
public:
    CellPlane(const QImage &image, const QRect &rect, int cols) : m_cols(cols), m_height(rect.height()) {
        // Running column sums from the top, kept modulo 2^16: only
        // differences over 8 rows are read, and those fit (at most
        // 64 × 510). Luma is counted in half levels (0…510).
        m_prefix.assign(size_t(m_height + 1) * cols, 0);
        for (int y = 0; y < m_height; ++y) {
            const auto *line = reinterpret_cast<const uint32_t *>(image.constScanLine(rect.y() + y)) + rect.x();
            const uint16_t *above = &m_prefix[size_t(y) * cols];
            uint16_t *row = &m_prefix[size_t(y + 1) * cols];
            for (int c = 0; c < cols; ++c) {
                const uint32_t *p = line + c * kCell;
                uint32_t sum = 0;
                for (int x = 0; x < kCell; ++x) sum += halfLuma(p[x]);
                row[c] = uint16_t(above[c] + sum);
            }
        }
    }

    // Twice the luma, 0…510: 0.299, 0.587 and 0.114 in 512ths.
    static inline uint32_t halfLuma(uint32_t p) {
        return (153 * ((p >> 16) & 0xff) + 301 * ((p >> 8) & 0xff) + 58 * (p & 0xff)) >> 8;
    }

    int height() const { return m_height; }
    // Whether a cell starting at pixel row y lies inside the image.
    bool has(int y) const { return y >= 0 && y + kCell <= m_height; }
    // Twice the luma sum of the cell starting at pixel row y, column c.
    int32_t sum(int y, int c) const {
        return uint16_t(m_prefix[size_t(y + kCell) * m_cols + c] - m_prefix[size_t(y) * m_cols + c]);
    }
    const uint16_t *rowAt(int y) const { return &m_prefix[size_t(y) * m_cols]; }
    double luma(int y, int c) const { return double(sum(y, c)) / kCellScale; }

    // The cells at whole-cell rows: the luma grid.
    std::vector<double> grid(int rows) const {
        std::vector<double> out(size_t(rows) * m_cols);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < m_cols; ++c) out[size_t(r) * m_cols + c] = luma(kCell * r, c);
        return out;
    }

    static constexpr double kCellScale = kCell * kCell * 2.0;

private:
    int m_cols;
    int m_height;
    std::vector<uint16_t> m_prefix;
};

struct Sweep {
    int delta = -1;  // pixels
    double ratio = -1.0;
};

// 1 for each cell whose texture (detailGrid) is above kTexture, else 0.
std::vector<uint8_t> texturedMask(const std::vector<double> &detail);

// cell plane, the newer frame's grid and which of its cells are textured.
struct SweepPair {
    const CellPlane *previous;
    std::vector<int16_t> currentSums;   // cell luma sums, half levels
    std::vector<int16_t> texturedMask;  // −1 for a textured cell, else 0
    std::vector<int> texturedAbove;     // textured cells in rows [0, l)
    std::vector<int> texturedRows;      // rows with a textured cell, top down

    SweepPair(const CellPlane &prev, const std::vector<double> &current, const std::vector<uint8_t> &mask, int cols,
              int rows)
        : previous(&prev), currentSums(current.size()), texturedMask(mask.size()), texturedAbove(rows + 1, 0) {
        for (size_t i = 0; i < current.size(); ++i)
            currentSums[i] = int16_t(std::lround(current[i] * CellPlane::kCellScale));
        for (size_t i = 0; i < mask.size(); ++i) texturedMask[i] = mask[i] ? -1 : 0;
        for (int l = 0; l < rows; ++l) {
            int n = 0;
            for (int c = 0; c < cols; ++c) n += mask[size_t(l) * cols + c];
            texturedAbove[l + 1] = texturedAbove[l] + n;
            if (n > 0) texturedRows.push_back(l);
        }
    }
};

// The travel with the best match ratio in [from, to] pixels; the smallest
// travel wins ties. None found: delta −1.
Sweep sweep(const std::vector<SweepPair> &pairs, int cols, int rows, int from, int to);

}  // namespace CellTravelSweep
