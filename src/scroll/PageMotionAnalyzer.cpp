#include "scroll/PageMotionAnalyzer.h"

#include "support/AppLog.h"
#include "scroll/CellTravelSweep.h"
#include "scroll/FrameComparison.h"
#include "scroll/LumaRowTable.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace PageMotionAnalyzer {

using CellTravelSweep::CellPlane;
using CellTravelSweep::Sweep;
using CellTravelSweep::sweep;
using CellTravelSweep::SweepPair;
using CellTravelSweep::texturedMask;

namespace {

inline bool near(double a, double b) {
    return std::fabs(a - b) < kMatch;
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

// Whether the pixels of a region (in cells) stay exactly where they are in
// every frame, as a floating element does while the page moves past it.
// Cells of similar short lines can keep their mean brightness after a
// scroll by chance; their pixel rows differ wherever there is text.
bool staysStill(const std::vector<const QImage *> &frames, const QRect &cells) {
    // Rows of plain space between lines are the same anyway; a floating
    // element keeps nearly every row.
    constexpr double kStillRows = 0.9;
    const QRect px(cells.x() * kCell, cells.y() * kCell, cells.width() * kCell, cells.height() * kCell);
    for (const QImage *frame : frames)
        if (!frame->rect().contains(px) || frame->depth() != 32) return false;
    const size_t offset = size_t(px.x()) * 4, bytes = size_t(px.width()) * 4;
    int still = 0;
    for (int y = px.top(); y <= px.bottom(); ++y) {
        bool same = true;
        for (size_t i = 1; i < frames.size() && same; ++i)
            same = std::memcmp(frames[0]->constScanLine(y) + offset, frames[i]->constScanLine(y) + offset, bytes) == 0;
        still += same;
    }
    return still >= kStillRows * px.height();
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
    const std::vector<const QImage *> all =
        c0 ? std::vector<const QImage *>{&a, &b, &c} : std::vector<const QImage *>{&a, &b};
    std::vector<QRect> regions;
    for (const QRect &r : floatingRegions(motion, cols, rows, bands.header, bands.footer, insets.left, insets.right))
        if (staysStill(all, r)) regions.push_back(r);
    PageMotionModel model = makeModel(cols, rows, a.height(), std::move(motion), best.delta, bands, insets, regions);

    // Cells place a band's inner edge only to the cell; a footer whose edge
    // falls inside a cell would show its top rows again at every seam. Move
    // each band's edge over the rows next to it that are the same in every
    // analysed frame (at most one cell's worth).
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
