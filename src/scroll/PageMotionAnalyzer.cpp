#include "scroll/PageMotionAnalyzer.h"

#include "app/AppLog.h"
#include "scroll/FrameComparison.h"
#include "scroll/LumaRowTable.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace PageMotionAnalyzer {

namespace {

inline bool near(double a, double b) {
    return std::fabs(a - b) < kMatch;
}

struct Sweep {
    int delta = -1;
    double ratio = -1.0;
};

// For every d in [from, to]: among the textured cells of B that overlap A
// shifted up by d rows, the share matching A (the content that was at row
// l + d is now at row l), counted over all overlapping cells. Deltas whose
// overlap holds fewer than four rows' worth of textured cells never count; the
// smallest d wins ties.
Sweep sweep(const std::vector<double> &A, const std::vector<double> &B, const std::vector<uint8_t> &textured, int cols,
            int rows, int from, int to) {
    Sweep best;
    for (int d = std::max(0, from); d <= to && d < rows; ++d) {
        int k = 0, m = 0;
        for (int l = 0; l < rows - d; ++l) {
            const double *b = &B[size_t(l) * cols];
            const double *a = &A[size_t(l + d) * cols];
            const uint8_t *t = &textured[size_t(l) * cols];
            for (int o = 0; o < cols; ++o) {
                if (!t[o]) continue;
                ++k;
                if (near(b[o], a[o])) ++m;
            }
        }
        if (k < 4 * cols) continue;
        const double ratio = double(m) / double(int64_t(rows - d) * cols);
        if (ratio > best.ratio) best = {d, ratio};
    }
    return best;
}

std::vector<uint8_t> texturedMask(const std::vector<double> &detail) {
    std::vector<uint8_t> mask(detail.size());
    for (size_t i = 0; i < detail.size(); ++i) mask[i] = detail[i] > kTexture ? 1 : 0;
    return mask;
}

// Cell classification against the detected delta d (in cells). With two
// frames `C` is null and only the A–B comparisons are made.
std::vector<BlockMotion> classify(const std::vector<double> &A, const std::vector<double> &B,
                                  const std::vector<double> *C, const std::vector<double> &detail, int cols, int rows,
                                  int d) {
    std::vector<BlockMotion> motion(size_t(cols) * rows, BlockMotion::ambiguous);
    auto at = [cols](const std::vector<double> &g, int t, int i) { return g[size_t(t) * cols + i]; };
    for (int t = 0; t < rows; ++t) {
        for (int i = 0; i < cols; ++i) {
            if (!(at(detail, t, i) > kTexture)) continue;
            bool isStatic = near(at(B, t, i), at(A, t, i));
            if (C) isStatic = isStatic && near(at(*C, t, i), at(B, t, i));
            bool forward = false;
            if (t + d < rows) {
                forward = near(at(B, t, i), at(A, t + d, i));
                if (C) forward = forward && near(at(*C, t, i), at(B, t + d, i));
            }
            bool backward = false;
            if (t - d >= 0) {
                backward = near(at(A, t, i), at(B, t - d, i));
                if (C) backward = backward && near(at(B, t, i), at(*C, t - d, i));
            }
            BlockMotion result;
            if (forward)
                result = isStatic ? BlockMotion::ambiguous : BlockMotion::content;
            else if (t - d >= 0) {
                if (backward)
                    result = isStatic ? BlockMotion::ambiguous : BlockMotion::content;
                else
                    result = isStatic ? BlockMotion::pinned : BlockMotion::ambiguous;
            } else {
                result = (isStatic && t + d < rows) ? BlockMotion::pinned : BlockMotion::ambiguous;
            }
            motion[size_t(t) * cols + i] = result;
        }
    }
    return motion;
}

struct LineCount {
    int decided = 0;
    int pinned = 0;
};

// Walks lines inward from an edge while they are mostly pinned. A sparse line
// (too few decided cells) is looked past, at most two lines ahead; the band
// needs at least two lines.
template <typename CountFn>
int scanBand(CountFn count, int maxBand, int minDecided) {
    int k = 0;
    while (k < maxBand) {
        int judged = -1;
        LineCount judgedCount;
        bool stop = false;
        for (int j = 0; j < 3; ++j) {
            const int idx = k + j;
            if (idx >= maxBand) {
                stop = true;
                break;
            }
            const LineCount c = count(idx);
            if (c.decided >= minDecided) {
                judged = idx;
                judgedCount = c;
                break;
            }
        }
        if (stop || judged < 0) break;
        if (double(judgedCount.pinned) / double(judgedCount.decided) >= 0.6)
            k = judged + 1;
        else
            break;
    }
    return k < 2 ? 0 : std::min(k, maxBand);
}

inline void tally(BlockMotion m, LineCount &c) {
    if (m == BlockMotion::content)
        ++c.decided;
    else if (m == BlockMotion::pinned) {
        ++c.decided;
        ++c.pinned;
    }
}

PageMotionModel makeModel(int cols, int rows, int imageHeight, std::vector<BlockMotion> motion, int d, Bands bands,
                          Insets insets, const std::vector<QRect> &regions) {
    PageMotionModel model;
    model.cols = cols;
    model.rows = rows;
    model.motion = std::move(motion);
    model.scrollDelta = d * kCell;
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

// Delta range of the two- and three-frame sweeps around the expected travel.
bool deltaRange(int expectedDelta, int rows, int &minDelta, int &maxDelta) {
    const double e = double(expectedDelta / kCell);
    minDelta = std::max(1, int(std::trunc(0.4 * e)));
    maxDelta = std::min(std::max(int(std::trunc(2.5 * e)), minDelta + 1), 3 * rows / 4);
    return minDelta < maxDelta;
}

bool sameCells(const QImage &a, const QImage &b) {
    return a.width() / kCell == b.width() / kCell && a.height() / kCell == b.height() / kCell;
}

std::optional<PageMotionModel> analyzeFrames(const QImage &a, const QImage &b, const QImage *c, int expectedDelta) {
    if (a.isNull() || b.isNull() || (c && c->isNull())) return std::nullopt;
    if (a.width() < 64 || a.height() < 64) return std::nullopt;
    if (!sameCells(a, b) || (c && !sameCells(a, *c))) return std::nullopt;
    const int cols = a.width() / kCell, rows = a.height() / kCell;

    QElapsedTimer clock;
    clock.start();
    const auto A = grid(a, cols, rows);
    const auto B = grid(b, cols, rows);
    std::optional<std::vector<double>> C;
    if (c) C = grid(*c, cols, rows);
    if (!A || !B || (c && !C)) return std::nullopt;
    const qint64 t1 = clock.nsecsElapsed();
    const std::vector<double> detail = detailGrid(*B, cols, rows);
    const qint64 t2 = clock.nsecsElapsed();

    int minDelta = 0, maxDelta = 0;
    Sweep best;
    if (deltaRange(expectedDelta, rows, minDelta, maxDelta))
        best = sweep(*A, *B, texturedMask(detail), cols, rows, minDelta, maxDelta);
    const qint64 t3 = clock.nsecsElapsed();
    if (c) {
        logg(LogArea::capture, QString::asprintf("    model stages — grid %.0fms, detail %.0fms, delta sweep %.0fms",
                                                 t1 / 1e6, (t2 - t1) / 1e6, (t3 - t2) / 1e6));
    }
    if (best.delta < 0 || !(best.ratio > 0.06)) return std::nullopt;
    const int d = best.delta;

    std::vector<BlockMotion> motion = classify(*A, *B, c ? &*C : nullptr, detail, cols, rows, d);
    Bands bands = fixedBands(motion, cols, rows);
    const Insets insets = sideInsets(motion, cols, rows, bands.header, bands.footer);
    if (c) bands = absorbFloatingRegions(motion, cols, rows, bands, insets);
    const auto regions = floatingRegions(motion, cols, rows, bands.header, bands.footer, insets.left, insets.right);
    return makeModel(cols, rows, a.height(), std::move(motion), d, bands, insets, regions);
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

Bands fixedBands(const std::vector<BlockMotion> &motion, int cols, int rows) {
    if (cols <= 0 || rows <= 0 || motion.size() != size_t(cols) * rows) return {};
    const int maxBand = std::min(rows < 10 ? 4 : 2 * rows / 5, rows / 2);
    const int minDecided = cols < 20 ? 2 : cols / 10;
    auto rowCount = [&](int r) {
        LineCount c;
        for (int i = 0; i < cols; ++i) tally(motion[size_t(r) * cols + i], c);
        return c;
    };
    Bands bands;
    bands.header = scanBand([&](int k) { return rowCount(k); }, maxBand, minDecided);
    bands.footer = scanBand([&](int l) { return rowCount(rows - 1 - l); }, maxBand, minDecided);
    return bands;
}

Insets sideInsets(const std::vector<BlockMotion> &motion, int cols, int rows, int header, int footer) {
    if (cols <= 0 || rows <= 0 || motion.size() != size_t(cols) * rows) return {};
    const int firstRow = header, endRow = rows - footer;
    const int bandRows = endRow - firstRow;
    if (bandRows <= 0) return {};
    const int maxInset = std::min(cols < 10 ? 4 : 2 * cols / 5, cols / 2);
    const int minDecided = bandRows < 20 ? 2 : bandRows / 10;
    auto columnCount = [&](int c) {
        LineCount n;
        for (int r = firstRow; r < endRow; ++r) tally(motion[size_t(r) * cols + c], n);
        return n;
    };
    Insets insets;
    insets.left = scanBand([&](int k) { return columnCount(k); }, maxInset, minDecided);
    insets.right = scanBand([&](int k) { return columnCount(cols - 1 - k); }, maxInset, minDecided);
    return insets;
}

std::vector<QRect> floatingRegions(const std::vector<BlockMotion> &motion, int cols, int rows, int header, int footer,
                                   int left, int right) {
    std::vector<QRect> regions;
    if (cols <= 0 || rows <= 0 || motion.size() != size_t(cols) * rows) return regions;
    const int r0 = std::max(0, header), r1 = std::min(rows, rows - footer);
    const int c0 = std::max(0, left), c1 = std::min(cols, cols - right);
    if (r0 >= r1 || c0 >= c1) return regions;
    std::vector<uint8_t> visited(size_t(cols) * rows, 0);
    std::vector<std::pair<int, int>> stack;
    auto pinned = [&](int r, int c) { return motion[size_t(r) * cols + c] == BlockMotion::pinned; };
    for (int r = r0; r < r1; ++r) {
        for (int c = c0; c < c1; ++c) {
            if (!pinned(r, c) || visited[size_t(r) * cols + c]) continue;
            int count = 0, minR = r, maxR = r, minC = c, maxC = c;
            visited[size_t(r) * cols + c] = 1;
            stack.assign(1, {r, c});
            while (!stack.empty()) {
                const auto [cr, cc] = stack.back();
                stack.pop_back();
                ++count;
                minR = std::min(minR, cr);
                maxR = std::max(maxR, cr);
                minC = std::min(minC, cc);
                maxC = std::max(maxC, cc);
                const int nr[4] = {cr - 1, cr + 1, cr, cr};
                const int nc[4] = {cc, cc, cc - 1, cc + 1};
                for (int k = 0; k < 4; ++k) {
                    if (nr[k] < r0 || nr[k] >= r1 || nc[k] < c0 || nc[k] >= c1) continue;
                    uint8_t &seen = visited[size_t(nr[k]) * cols + nc[k]];
                    if (seen || !pinned(nr[k], nc[k])) continue;
                    seen = 1;
                    stack.emplace_back(nr[k], nc[k]);
                }
            }
            if (count > 11 && maxR > minR && maxC > minC)
                regions.emplace_back(minC, minR, maxC - minC + 1, maxR - minR + 1);
        }
    }
    return regions;
}

Bands absorbFloatingRegions(const std::vector<BlockMotion> &motion, int cols, int rows, Bands bands, Insets insets) {
    if (cols <= 0 || rows <= 0 || motion.size() != size_t(cols) * rows) return bands;
    const int maxGap = std::max(rows, 48) / 16;
    const int minCount = cols < 20 ? 2 : cols / 10;
    auto clean = [&](int r) {
        int content = 0;
        for (int i = 0; i < cols; ++i)
            if (motion[size_t(r) * cols + i] == BlockMotion::content) ++content;
        return content <= minCount;
    };
    auto allClean = [&](int from, int to) {  // rows [from, to)
        for (int r = from; r < to; ++r)
            if (!clean(r)) return false;
        return true;
    };
    auto regions = floatingRegions(motion, cols, rows, bands.header, bands.footer, insets.left, insets.right);
    while (!regions.empty()) {
        bool changed = false;
        for (const QRect &region : regions) {
            const int top = region.y();
            const int bottom = region.y() + region.height();
            if (top >= bands.header && top - bands.header <= maxGap && allClean(bands.header, top)) {
                const int newHeader = std::min(bottom, rows / 2);
                if (newHeader > bands.header) {
                    bands.header = newHeader;
                    changed = true;
                }
            }
            const int footerStart = rows - bands.footer;
            if (bottom - 1 < footerStart && footerStart - (bottom - 1) <= maxGap && allClean(bottom, footerStart)) {
                const int newFooter = std::min(rows - top, rows / 2);
                if (newFooter > bands.footer) {
                    bands.footer = newFooter;
                    changed = true;
                }
            }
        }
        if (!changed) break;
        regions = floatingRegions(motion, cols, rows, bands.header, bands.footer, insets.left, insets.right);
    }
    return bands;
}

std::optional<PageMotionModel> analyze(const QImage &a, const QImage &b, const QImage &c, int expectedDelta) {
    return analyzeFrames(a, b, &c, expectedDelta);
}

std::optional<PageMotionModel> analyzePair(const QImage &a, const QImage &b, int expectedDelta) {
    return analyzeFrames(a, b, nullptr, expectedDelta);
}

std::optional<Travel> measureTravel(const QImage &previous, const QImage &current, const QRectF &band) {
    if (previous.isNull() || current.isNull()) return std::nullopt;
    const QRect rect = FrameComparison::integralRect(band);
    const QRect prevRect = rect.intersected(previous.rect());
    const QRect curRect = rect.intersected(current.rect());
    if (prevRect.isEmpty() || curRect.isEmpty()) return std::nullopt;
    if (prevRect.width() < 64 || prevRect.height() < 64) return std::nullopt;
    const int cols = prevRect.width() / kCell, rows = prevRect.height() / kCell;
    const auto A = grid(previous, prevRect, cols, rows);
    const auto B = grid(current, curRect, cols, rows);
    if (!A || !B) return std::nullopt;
    const std::vector<uint8_t> textured = texturedMask(detailGrid(*B, cols, rows));
    const auto texturedCount = std::count(textured.begin(), textured.end(), uint8_t(1));
    if (double(texturedCount) / double(std::max<size_t>(1, textured.size())) <= 0.05) return std::nullopt;
    const Sweep best = sweep(*A, *B, textured, cols, rows, 0, 3 * rows / 4);
    if (best.delta < 0) return std::nullopt;
    return Travel{best.delta * kCell, best.ratio};
}

}  // namespace PageMotionAnalyzer
