#include "platform/ocr/OcrStripPlan.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Grey levels by which a blank row may differ from the row above, for
// dithered or gently shaded backgrounds.
constexpr int kBlankTolerance = 3;
// The fewest repeated rows that make a gap between lines.
constexpr int kMinimumGap = 3;

struct Cut {
    int row = 0;     // lines with their centre above it belong to the strip above
    int margin = 0;  // rows each strip keeps past the cut
};

bool repeatsRowAbove(const QImage &grey, int y) {
    const uchar *row = grey.constScanLine(y);
    const uchar *above = grey.constScanLine(y - 1);
    for (int x = 0; x < grey.width(); ++x) {
        if (std::abs(int(row[x]) - int(above[x])) > kBlankTolerance) return false;
    }
    return true;
}

// The rows that split the page's busy rows (those that differ from the row
// above: rows through text) into `count` equal shares: bands of about equal
// work where the text fills only part of the page.
std::vector<int> rowsSplittingTheWork(const QImage &grey, int count) {
    std::vector<qint64> total(size_t(grey.height()), 0);
    qint64 sum = 0;
    for (int y = 1; y < grey.height(); ++y) total[size_t(y)] = sum += !repeatsRowAbove(grey, y);
    std::vector<int> rows;
    for (int k = 1; k < count; ++k) {
        const qint64 share = sum * k / count;
        const int row = int(std::lower_bound(total.begin(), total.end(), share) - total.begin());
        rows.push_back(sum > 0 ? row : int(qint64(grey.height()) * k / count));
    }
    return rows;
}

// How many times row `y` steps from one grey to another along its width.
int stepsAlong(const QImage &grey, int y) {
    const uchar *row = grey.constScanLine(y);
    int steps = 0;
    for (int x = 1; x < grey.width(); ++x) steps += std::abs(int(row[x]) - int(row[x - 1])) > kBlankTolerance;
    return steps;
}

// The cut nearest `wanted` within rows [from, to), in a gap between lines:
// a run of repeated rows whose row steps along its width no more often than
// any other such run there (panel and table edges only; a run through the
// straight stems of a label ("Hill") steps at every stem too). The gap
// nearest `wanted` wins. Without one, the cut is at `wanted` with the wide
// overlap.
Cut cutNear(const QImage &grey, int wanted, int from, int to) {
    from = std::max(from, 1);
    to = std::min(to, grey.height());
    struct Run {
        int top, length, steps;
    };
    std::vector<Run> runs;
    for (int y = from; y < to;) {
        if (!repeatsRowAbove(grey, y)) {
            ++y;
            continue;
        }
        // Rows [start - 1, y) are the same row repeated.
        const int start = y;
        while (y < to && repeatsRowAbove(grey, y)) ++y;
        if (y - start + 1 >= kMinimumGap) runs.push_back({start - 1, y - start + 1, stepsAlong(grey, start)});
    }
    if (runs.empty()) return {wanted, OcrStripPlan::kFallbackOverlap / 2};
    const int fewestSteps =
        std::min_element(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.steps < b.steps; })->steps;
    const Run *best = nullptr;
    for (const Run &run : runs) {
        if (run.steps != fewestSteps) continue;
        const auto distance = [wanted](const Run &r) { return std::abs(r.top + r.length / 2 - wanted); };
        if (!best || distance(run) < distance(*best)) best = &run;
    }
    // Past the cut, each strip keeps the rest of the run and as many rows
    // again: a label whose stems were taken for a gap reaches past them by
    // its ascenders or descenders only, less than its stems are tall.
    return {best->top + best->length / 2, best->length + OcrStripPlan::kGapMargin};
}

}  // namespace

std::vector<OcrStrip> OcrStripPlan::plan(const QImage &grey, int bands) {
    const int height = grey.height();
    // Only images taller than wide are cut by height: a screen's layout is
    // the page Tesseract is made for, and a cut in it only costs the lines
    // near the cut read twice (the two columns of a 4K page leave no common
    // gap, so its 2160 rows were read as 2 strips with 256 rows read twice).
    const int byHeight = height > grey.width() ? std::max(1, (height + kStripHeight - 1) / kStripHeight) : 1;
    const int count = std::max(byHeight, std::min(bands, height / kMinimumBandHeight));
    // Strips of a tall image are cut by height, bands of a page by the work
    // in them.
    std::vector<int> wanted;
    if (count == byHeight) {
        for (int k = 1; k < count; ++k) wanted.push_back(int(qint64(height) * k / count));
    } else {
        wanted = rowsSplittingTheWork(grey, count);
    }
    // Look for a gap within a quarter of a strip either side; a cut that
    // would leave a strip empty is dropped.
    const int reach = std::min(height / count / 4, kFallbackOverlap);
    std::vector<Cut> cuts;
    for (const int at : wanted) {
        const int previous = cuts.empty() ? 0 : cuts.back().row;
        const Cut cut = cutNear(grey, at, std::max(at - reach, previous + 1), at + reach);
        if (cut.row >= previous + kMinimumBandHeight / 2 && cut.row <= height - kMinimumBandHeight / 2)
            cuts.push_back(cut);
    }
    std::vector<OcrStrip> strips;
    for (size_t k = 0; k <= cuts.size(); ++k) {
        OcrStrip strip;
        strip.ownFrom = k == 0 ? 0 : cuts[k - 1].row;
        strip.ownTo = k == cuts.size() ? height : cuts[k].row;
        strip.top = k == 0 ? 0 : std::max(0, cuts[k - 1].row - cuts[k - 1].margin);
        const int bottom = k == cuts.size() ? height : std::min(height, cuts[k].row + cuts[k].margin);
        strip.height = bottom - strip.top;
        strips.push_back(strip);
    }
    return strips;
}
