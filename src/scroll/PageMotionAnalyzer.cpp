#include "scroll/PageMotionAnalyzer.h"

#include "support/AppLog.h"
#include "scroll/FrameComparison.h"
#include "scroll/LumaRowTable.h"

#include <QElapsedTimer>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace PageMotionAnalyzer {

namespace {

inline bool near(double a, double b) {
    return std::fabs(a - b) < kMatch;
}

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

std::vector<uint8_t> texturedMask(const std::vector<double> &detail) {
    std::vector<uint8_t> mask(detail.size());
    for (size_t i = 0; i < detail.size(); ++i) mask[i] = detail[i] > kTexture ? 1 : 0;
    return mask;
}

// One pair of consecutive frames for the travel sweep: the older frame's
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

// Textured cells of one grid row whose luma matches the previous frame's cell
// (sums taken between the running sums `top` and `bottom`, 8 rows apart).
int matchesInRow(const uint16_t *top, const uint16_t *bottom, const int16_t *current, const int16_t *texturedMask,
                 int cols, int16_t threshold) {
    int c = 0;
    int matches = 0;
#if defined(__SSE2__)
    const __m128i hi = _mm_set1_epi16(threshold);
    const __m128i lo = _mm_set1_epi16(int16_t(-threshold));
    __m128i count = _mm_setzero_si128();
    for (; c + 8 <= cols; c += 8) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bottom + c));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(top + c));
        const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i *>(current + c));
        const __m128i tex = _mm_loadu_si128(reinterpret_cast<const __m128i *>(texturedMask + c));
        const __m128i diff = _mm_sub_epi16(_mm_sub_epi16(b, t), cur);
        const __m128i inside = _mm_and_si128(_mm_cmplt_epi16(diff, hi), _mm_cmpgt_epi16(diff, lo));
        count = _mm_sub_epi16(count, _mm_and_si128(inside, tex));  // each match adds 1
    }
    alignas(16) int16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), count);
    for (int i = 0; i < 8; ++i) matches += lanes[i];
#endif
    for (; c < cols; ++c) {
        const int diff = int(uint16_t(bottom[c] - top[c])) - current[c];
        matches += (texturedMask[c] & 1) & int((diff < threshold) & (diff > -threshold));
    }
    return matches;
}

// For every travel t (pixels) in [from, to]: among the textured cells of the
// newer frame whose content the older frame showed t rows lower, the share
// that match, counted over all overlapping cells (of every pair given). A
// travel whose overlap holds fewer than four rows' worth of textured cells
// (per pair) never counts; the smallest travel wins ties.
// The match ratio of one travel; none when the overlap has too little texture,
// and `ended` when the travel leaves no overlap at all.
std::optional<double> matchRatio(const std::vector<SweepPair> &pairs, int cols, int rows, int t, bool &ended) {
    const int16_t threshold = int16_t(kMatch * CellPlane::kCellScale);
    int64_t k = 0, m = 0, cells = 0;
    ended = false;
    for (const SweepPair &pair : pairs) {
        const CellPlane &A = *pair.previous;
        const int overlapRows = std::min(rows, (A.height() - t) / kCell);
        if (overlapRows <= 0) {
            ended = true;
            return std::nullopt;
        }
        k += pair.texturedAbove[overlapRows];
        cells += int64_t(overlapRows) * cols;
        for (int l : pair.texturedRows) {
            if (l >= overlapRows) break;
            m += matchesInRow(A.rowAt(kCell * l + t), A.rowAt(kCell * l + t + kCell),
                              &pair.currentSums[size_t(l) * cols], &pair.texturedMask[size_t(l) * cols], cols,
                              threshold);
        }
    }
    if (k < int64_t(4) * cols * int64_t(pairs.size())) return std::nullopt;
    return double(m) / double(cells);
}

// The travel with the best match ratio in [from, to]; the smallest travel
// wins ties. Even travels are tried first and the odd neighbours of the best
// one after: a travel one row off still matches most cells, so the best even
// travel sits next to the true one, and half the work is saved.
Sweep sweep(const std::vector<SweepPair> &pairs, int cols, int rows, int from, int to) {
    Sweep best;
    from = std::max(0, from);
    auto consider = [&](int t) {
        bool ended = false;
        const auto ratio = matchRatio(pairs, cols, rows, t, ended);
        if (ratio && (*ratio > best.ratio || (*ratio == best.ratio && t < best.delta))) best = {t, *ratio};
        return !ended;
    };
    for (int t = from + (from & 1); t <= to; t += 2)
        if (!consider(t)) break;
    if (best.delta < 0) {
        // Too little texture at every even travel: try the odd ones.
        for (int t = from | 1; t <= to; t += 2)
            if (!consider(t)) break;
        return best;
    }
    const int centre = best.delta;
    for (int t : {centre - 1, centre + 1})
        if (t >= from && t <= to) consider(t);
    return best;
}

// Cell classification against the detected travel t (pixels). With two
// frames `C` is null and only the A–B comparisons are made. Forward: the cell
// shows what the older frame had t rows lower; backward: the older frame's
// cell shows what the newer one has t rows higher.
std::vector<BlockMotion> classify(const CellPlane &A, const CellPlane &B, const CellPlane *C,
                                  const std::vector<double> &detail, int cols, int rows, int t) {
    std::vector<BlockMotion> motion(size_t(cols) * rows, BlockMotion::ambiguous);
    for (int r = 0; r < rows; ++r) {
        const int y = kCell * r;
        const bool hasBelow = A.has(y + t) && y + t + kCell <= kCell * rows;
        const bool hasAbove = y - t >= 0;
        for (int i = 0; i < cols; ++i) {
            if (!(detail[size_t(r) * cols + i] > kTexture)) continue;
            const double a = A.luma(y, i), b = B.luma(y, i);
            bool isStatic = near(b, a);
            if (C) isStatic = isStatic && near(C->luma(y, i), b);
            bool forward = false;
            if (hasBelow) {
                forward = near(b, A.luma(y + t, i));
                if (C) forward = forward && near(C->luma(y, i), B.luma(y + t, i));
            }
            bool backward = false;
            if (hasAbove) {
                backward = near(a, B.luma(y - t, i));
                if (C) backward = backward && near(b, C->luma(y - t, i));
            }
            BlockMotion result;
            if (forward)
                result = isStatic ? BlockMotion::ambiguous : BlockMotion::content;
            else if (hasAbove) {
                if (backward)
                    result = isStatic ? BlockMotion::ambiguous : BlockMotion::content;
                else
                    result = isStatic ? BlockMotion::pinned : BlockMotion::ambiguous;
            } else {
                result = (isStatic && hasBelow) ? BlockMotion::pinned : BlockMotion::ambiguous;
            }
            motion[size_t(r) * cols + i] = result;
        }
    }
    return motion;
}

PageMotionModel makeModel(int cols, int rows, int imageHeight, std::vector<BlockMotion> motion, int travel, Bands bands,
                          Insets insets, const std::vector<QRect> &regions) {
    PageMotionModel model;
    model.cols = cols;
    model.rows = rows;
    model.motion = std::move(motion);
    model.scrollDelta = travel;
    model.headerHeight = bands.header * kCell;
    // The grid ignores the frame's last height % 8 rows; a band pinned to the
    // bottom edge includes them, or they would repeat at every seam.
    model.footerHeight = bands.footer > 0 ? imageHeight - (rows - bands.footer) * kCell : 0;
    model.leftInset = insets.left * kCell;
    model.rightInset = insets.right * kCell;
    for (const QRect &r : regions)
        model.floatingRegions.emplace_back(r.x() * kCell, r.y() * kCell, r.width() * kCell, r.height() * kCell);
    return model;
}

// Travel range (in cells) of the two- and three-frame sweeps around the
// expected travel.
bool deltaRange(int expectedDelta, int rows, int &minDelta, int &maxDelta) {
    const double e = double(expectedDelta / kCell);
    minDelta = std::max(1, int(std::trunc(0.4 * e)));
    maxDelta = std::min(std::max(int(std::trunc(2.5 * e)), minDelta + 1), 3 * rows / 4);
    return minDelta < maxDelta;
}

bool sameCells(const QImage &a, const QImage &b) {
    return a.width() / kCell == b.width() / kCell && a.height() / kCell == b.height() / kCell;
}

std::optional<PageMotionModel> analyzeFrames(const QImage &a0, const QImage &b0, const QImage *c0, int expectedDelta) {
    if (a0.isNull() || b0.isNull() || (c0 && c0->isNull())) return std::nullopt;
    if (a0.width() < 64 || a0.height() < 64) return std::nullopt;
    if (!sameCells(a0, b0) || (c0 && !sameCells(a0, *c0))) return std::nullopt;
    const QImage a = lumaReadable(a0), b = lumaReadable(b0);
    const QImage c = c0 ? lumaReadable(*c0) : QImage();
    const int cols = a.width() / kCell, rows = a.height() / kCell;
    // Cells cover the same pixels in all frames: the smallest common height.
    const int height = std::min({a.height(), b.height(), c0 ? c.height() : b.height()});
    const QRect rect(0, 0, cols * kCell, height);

    QElapsedTimer clock;
    clock.start();
    const CellPlane A(a, rect, cols), B(b, rect, cols);
    std::optional<CellPlane> C;
    if (c0) C.emplace(c, rect, cols);
    const std::vector<double> bGrid = B.grid(rows);
    const qint64 t1 = clock.nsecsElapsed();
    const std::vector<double> detail = detailGrid(bGrid, cols, rows);
    const qint64 t2 = clock.nsecsElapsed();

    // With three frames both pairs vote on the travel: one pair alone whose
    // overlap is nearly empty (a rule across white space) can favour a wrong
    // travel by chance matches, and the model's travel scales every seam.
    int minDelta = 0, maxDelta = 0;
    Sweep best;
    if (deltaRange(expectedDelta, rows, minDelta, maxDelta)) {
        const std::vector<uint8_t> textured = texturedMask(detail);
        std::vector<SweepPair> pairs{SweepPair(A, bGrid, textured, cols, rows)};
        std::vector<uint8_t> texturedC;
        if (C) {
            const std::vector<double> cGrid = C->grid(rows);
            texturedC = texturedMask(detailGrid(cGrid, cols, rows));
            pairs.emplace_back(B, cGrid, texturedC, cols, rows);
        }
        best = sweep(pairs, cols, rows, minDelta * kCell, maxDelta * kCell);
    }
    const qint64 t3 = clock.nsecsElapsed();
    if (c0) {
        logg(LogArea::capture, QString::asprintf("    model stages — grid %.0fms, detail %.0fms, delta sweep %.0fms",
                                                 t1 / 1e6, (t2 - t1) / 1e6, (t3 - t2) / 1e6));
    }
    if (best.delta < 0 || !(best.ratio > 0.06)) return std::nullopt;

    std::vector<BlockMotion> motion = classify(A, B, C ? &*C : nullptr, detail, cols, rows, best.delta);
    Bands bands = fixedBands(motion, cols, rows);
    const Insets insets = sideInsets(motion, cols, rows, bands.header, bands.footer);
    if (c0) bands = absorbFloatingRegions(motion, cols, rows, bands, insets);
    const auto regions = floatingRegions(motion, cols, rows, bands.header, bands.footer, insets.left, insets.right);
    PageMotionModel model = makeModel(cols, rows, a.height(), std::move(motion), best.delta, bands, insets, regions);

    // Cells place a band's inner edge only to the cell; a footer whose edge
    // falls inside a cell would show its top rows again at every seam. Move
    // each band's edge over the rows next to it that are the same in every
    // analysed frame (at most one cell's worth).
    const std::vector<const QImage *> all =
        c0 ? std::vector<const QImage *>{&a, &b, &c} : std::vector<const QImage *>{&a, &b};
    // Frames may differ in width by less than a cell; compare only the
    // columns every frame has.
    int commonWidth = std::min(a.width(), b.width());
    if (c0) commonWidth = std::min(commonWidth, c.width());
    auto fixedRow = [&](int y) {
        const size_t bytes = size_t(commonWidth) * 4;
        for (size_t i = 1; i < all.size(); ++i)
            if (std::memcmp(all[i - 1]->constScanLine(y), all[i]->constScanLine(y), bytes) != 0) return false;
        return true;
    };
    if (model.footerHeight > 0) {
        int start = a.height() - model.footerHeight;
        for (int k = 0; k < kCell && start - 1 > model.headerHeight && fixedRow(start - 1); ++k) --start;
        model.footerHeight = a.height() - start;
    }
    if (model.headerHeight > 0) {
        int end = model.headerHeight;
        for (int k = 0; k < kCell && end < a.height() - model.footerHeight - 1 && fixedRow(end); ++k) ++end;
        model.headerHeight = end;
    }
    return model;
}

}  // namespace

std::optional<std::vector<double>> grid(const QImage &source, const QRect &rect, int cols, int rows) {
    if (source.isNull() || cols <= 0 || rows <= 0) return std::nullopt;
    const QImage image = lumaReadable(source);
    const QRect r = rect.intersected(image.rect());
    if (r.width() < cols || r.height() < rows) return std::nullopt;
    const int bw = r.width() / cols, bh = r.height() / rows;
    std::vector<double> out(size_t(cols) * rows);
    std::vector<int64_t> acc(cols);
    const double perCell = double(bw) * bh * 1000.0;
    for (int row = 0; row < rows; ++row) {
        std::fill(acc.begin(), acc.end(), 0);
        for (int y = row * bh; y < (row + 1) * bh; ++y) {
            const auto *line = reinterpret_cast<const uint32_t *>(image.constScanLine(r.y() + y)) + r.x();
            for (int c = 0; c < cols; ++c) {
                const uint32_t *p = line + c * bw;
                int sum = 0;
                for (int x = 0; x < bw; ++x) sum += lumaMilli(p[x]);
                acc[c] += sum;
            }
        }
        for (int c = 0; c < cols; ++c) out[size_t(row) * cols + c] = double(acc[c]) / perCell;
    }
    return out;
}

std::vector<double> detailGrid(const std::vector<double> &luma, int cols, int rows) {
    std::vector<double> out(size_t(cols) * rows, 0.0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            double sum = 0, sq = 0;
            int n = 0;
            for (int rr = std::max(0, r - 1); rr <= std::min(rows - 1, r + 1); ++rr) {
                for (int cc = std::max(0, c - 1); cc <= std::min(cols - 1, c + 1); ++cc) {
                    const double v = luma[size_t(rr) * cols + cc];
                    sum += v;
                    sq += v * v;
                    ++n;
                }
            }
            const double mean = sum / n;
            out[size_t(r) * cols + c] = std::sqrt(std::max(0.0, sq / n - mean * mean));
        }
    }
    return out;
}

std::optional<PageMotionModel> analyze(const QImage &a, const QImage &b, const QImage &c, int expectedDelta) {
    return analyzeFrames(a, b, &c, expectedDelta);
}

std::optional<PageMotionModel> analyzePair(const QImage &a, const QImage &b, int expectedDelta) {
    return analyzeFrames(a, b, nullptr, expectedDelta);
}

struct TravelFrame::Data {
    Data(const QImage &image, const QRect &r)
        : rect(r), cols(r.width() / kCell), rows(r.height() / kCell), plane(image, r, cols) {
        grid = plane.grid(rows);
        textured = texturedMask(detailGrid(grid, cols, rows));
        const auto count = std::count(textured.begin(), textured.end(), uint8_t(1));
        texturedShare = double(count) / double(std::max<size_t>(1, textured.size()));
    }
    QRect rect;
    int cols, rows;
    CellPlane plane;
    std::vector<double> grid;
    std::vector<uint8_t> textured;
    double texturedShare = 0;
};

TravelFrame::TravelFrame(const QImage &frame, const QRectF &band) {
    if (frame.isNull()) return;
    const QImage image = lumaReadable(frame);
    const QRect rect = FrameComparison::integralRect(band).intersected(image.rect());
    if (rect.width() < 64 || rect.height() < 64) return;
    m_data = std::make_shared<const Data>(image, rect);
}

std::optional<Travel> measureTravel(const TravelFrame &previous, const TravelFrame &current) {
    if (previous.isNull() || current.isNull()) return std::nullopt;
    const TravelFrame::Data &prev = *previous.m_data;
    const TravelFrame::Data &cur = *current.m_data;
    if (prev.cols != cur.cols || prev.rows != cur.rows || prev.rect.height() != cur.rect.height()) return std::nullopt;
    // Texture on 5 % of the cells or fewer gives no usable travel.
    if (cur.texturedShare <= 0.05) return std::nullopt;
    const Sweep best = sweep({SweepPair(prev.plane, cur.grid, cur.textured, cur.cols, cur.rows)}, cur.cols, cur.rows, 0,
                             kCell * (3 * cur.rows / 4));
    if (best.delta < 0) return std::nullopt;
    return Travel{best.delta, best.ratio};
}

std::optional<Travel> measureTravel(const QImage &previous, const QImage &current, const QRectF &band) {
    if (previous.isNull() || current.isNull()) return std::nullopt;
    // Both frames are read over the band's part that lies in both.
    const QRectF common = QRectF(FrameComparison::integralRect(band))
                              .intersected(QRectF(previous.rect()))
                              .intersected(QRectF(current.rect()));
    return measureTravel(TravelFrame(previous, common), TravelFrame(current, common));
}

}  // namespace PageMotionAnalyzer
