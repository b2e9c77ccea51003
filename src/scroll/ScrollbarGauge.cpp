#include "scroll/ScrollbarGauge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ScrollbarGauge {

namespace {

// A thumb is at least this many rows long; shorter runs of a colour are
// text, borders or a thumb's antialiased ends.
constexpr int kMinThumb = 6;
// Rows of other colours allowed between the thumb and the track (its
// antialiased, rounded ends).
constexpr int kThumbEdge = 3;
// Track rows run around one short interruption at each end of the bar: the
// arrow of a step button drawn on the track's colour.
constexpr int kButtonGlyph = 16;

struct Run {
    int top = 0;
    int length = 0;
    QRgb colour = 0;
    int end() const { return top + length; }
};

std::vector<Run> runsOf(const QImage &image, int x) {
    std::vector<Run> runs;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb c = reinterpret_cast<const QRgb *>(image.constScanLine(y))[x] & 0xffffffu;
        if (!runs.empty() && runs.back().colour == c)
            ++runs.back().length;
        else
            runs.push_back({y, 1, c});
    }
    return runs;
}

// From run `from` (of the track's colour) outwards in direction `dir`: the
// last row of track, allowing one short interruption that track follows.
int trackEnd(const std::vector<Run> &runs, int from, int dir, QRgb track) {
    int edge = dir < 0 ? runs[size_t(from)].top : runs[size_t(from)].end();
    bool gapUsed = false;
    int i = from + dir;
    while (i >= 0 && i < int(runs.size())) {
        const Run &r = runs[size_t(i)];
        if (r.colour == track) {
            edge = dir < 0 ? r.top : r.end();
            i += dir;
            continue;
        }
        if (gapUsed) break;
        // Rows of other colours up to the next run of track colour.
        int j = i, rows = 0;
        while (j >= 0 && j < int(runs.size()) && runs[size_t(j)].colour != track && rows <= kButtonGlyph) {
            rows += runs[size_t(j)].length;
            j += dir;
        }
        if (rows > kButtonGlyph || j < 0 || j >= int(runs.size())) break;
        gapUsed = true;
        i = j;
    }
    return edge;
}

// The run of track colour next to the thumb run `i` on side `dir`, past at
// most kThumbEdge rows of other colours; -1 when there is none.
int trackBeside(const std::vector<Run> &runs, int i, int dir) {
    int rows = 0;
    for (int j = i + dir; j >= 0 && j < int(runs.size()); j += dir) {
        if (runs[size_t(j)].length >= 4) return j;
        rows += runs[size_t(j)].length;
        if (rows > kThumbEdge) return -1;
    }
    return -1;
}

std::optional<Thumb> readColumn(const QImage &image, int x, int areaTop, int areaBottom) {
    const std::vector<Run> runs = runsOf(image, x);
    std::optional<Thumb> found;
    for (int i = 1; i + 1 < int(runs.size()); ++i) {
        const Run &thumb = runs[size_t(i)];
        if (thumb.length < kMinThumb) continue;
        const int above = trackBeside(runs, i, -1), below = trackBeside(runs, i, 1);
        if (above < 0 || below < 0) continue;
        const QRgb track = runs[size_t(above)].colour;
        if (runs[size_t(below)].colour != track || track == thumb.colour) continue;
        const int barTop = trackEnd(runs, above, -1, track);
        const int barBottom = trackEnd(runs, below, 1, track);
        // The bar of the area's view runs past the area at both ends, and
        // has room for the thumb to move.
        // (A thumb nearly the bar's length is a line down the page between
        // margins, or a page that hardly scrolls: nothing to read either way.)
        const int bar = barBottom - barTop;
        if (barTop > areaTop || barBottom < areaBottom || bar - thumb.length < std::max(16, bar / 8)) continue;
        // The area lies in the view, and the thumb is the view's share of
        // the bar beside it: a thumb past both ends of the area stands for
        // a page hardly longer than the view. A window's own edge against a
        // plain desktop reads like that (a column of the frame's colour the
        // window's height, the desktop above and below as its track), and
        // it never moves with the page.
        if (thumb.top <= areaTop && thumb.end() >= areaBottom) continue;
        if (found) return std::nullopt;  // two thumbs on one track: not a scrollbar
        found = Thumb{x, thumb.top, thumb.length, barTop, barBottom};
    }
    return found;
}

}  // namespace

namespace {

int lumaOf(QRgb c) {
    return qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114;
}

// The thumb's centre in column `t.column`: every row near it weighed by how
// far its colour lies from the track's towards the thumb's.
double centreOf(const QImage &image, const Thumb &t) {
    const auto pixel = [&](int y) { return reinterpret_cast<const QRgb *>(image.constScanLine(y))[t.column]; };
    const int track = lumaOf(pixel(t.top - 1 - kThumbEdge >= t.barTop ? t.top - 1 - kThumbEdge : t.barTop));
    const int thumb = lumaOf(pixel(t.top + t.length / 2));
    double sum = 0, weight = 0;
    if (track == thumb) return t.top + t.length / 2.0;
    for (int y = std::max(t.barTop, t.top - kThumbEdge); y < std::min(t.barBottom, t.top + t.length + kThumbEdge);
         ++y) {
        const double w = std::clamp(double(lumaOf(pixel(y)) - track) / (thumb - track), 0.0, 1.0);
        sum += w * (y + 0.5);
        weight += w;
    }
    return weight > 0 ? sum / weight : t.top + t.length / 2.0;
}

}  // namespace

std::optional<Thumb> read(const QImage &strip, int areaTop, int areaBottom) {
    if (strip.isNull() || strip.height() < 32) return std::nullopt;
    const QImage image = strip.convertToFormat(QImage::Format_RGB32);
    std::vector<std::optional<Thumb>> columns;
    for (int x = 0; x < image.width(); ++x) columns.push_back(readColumn(image, x, areaTop, areaBottom));
    // A thumb is a few columns wide, all on the same bar: the widest group
    // of neighbouring columns that read one is it, read in its middle column
    // (the ends are rounded).
    int bestFirst = -1, bestWidth = 0;
    for (int x = 0; x < int(columns.size());) {
        int end = x;
        while (end < int(columns.size()) && columns[size_t(end)] &&
               (end == x || (std::abs(columns[size_t(end)]->barTop - columns[size_t(x)]->barTop) <= 2 &&
                             std::abs(columns[size_t(end)]->barBottom - columns[size_t(x)]->barBottom) <= 2)))
            ++end;
        if (end - x > bestWidth) {
            bestFirst = x;
            bestWidth = end - x;
        }
        x = std::max(end, x + 1);
    }
    if (bestWidth < 2) return std::nullopt;
    Thumb thumb = *columns[size_t(bestFirst + bestWidth / 2)];
    thumb.centre = centreOf(image, thumb);
    return thumb;
}

std::optional<double> travel(const Thumb &before, const Thumb &after) {
    if (std::abs(before.barTop - after.barTop) > 1 || std::abs(before.barBottom - after.barBottom) > 1 ||
        std::abs(before.length - after.length) > 2 || before.length <= 0)
        return std::nullopt;
    return (after.centre - before.centre) * (before.scale() + after.scale()) / 2;
}

bool moved(const Thumb &before, const Thumb &after) {
    if (std::abs(before.barTop - after.barTop) > 1 || std::abs(before.barBottom - after.barBottom) > 1 ||
        std::abs(before.length - after.length) > 6)
        return false;
    const int top = after.top - before.top;
    const int bottom = after.top + after.length - before.top - before.length;
    return (top > 1 && bottom > 1) || (top < -1 && bottom < -1);
}

double tolerance(const Thumb &thumb, double travel) {
    return 1.5 * thumb.scale() + 0.08 * std::abs(travel);
}

std::optional<int> pick(const std::vector<int> &candidates, double read, double tolerance) {
    std::optional<int> nearest;
    double first = std::numeric_limits<double>::max(), second = first;
    for (int c : candidates) {
        const double d = std::abs(c - read);
        if (d < first) {
            second = first;
            first = d;
            nearest = c;
        } else if (d < second) {
            second = d;
        }
    }
    if (!nearest || first > tolerance || second <= tolerance) return std::nullopt;
    return nearest;
}

std::optional<RangeCheck> checkRange(const std::vector<std::optional<Thumb>> &thumbs,
                                     const std::vector<std::optional<int>> &positions,
                                     std::optional<double> rowsPerThumbRow) {
    const size_t n = std::min(thumbs.size(), positions.size());
    if (n < 2 || !thumbs[0] || !positions[0]) return std::nullopt;
    for (size_t i = n - 1; i > 0; --i) {
        if (!thumbs[i] || !positions[i]) continue;
        auto read = travel(*thumbs[0], *thumbs[i]);
        if (!read) continue;
        if (rowsPerThumbRow) read = (thumbs[i]->centre - thumbs[0]->centre) * *rowsPerThumbRow;
        const double stitched = *positions[i] - *positions[0];
        if (stitched <= 0 && std::abs(*read) < 1) return std::nullopt;  // no travel to check
        const double span = std::max(std::abs(*read), stitched);
        // A scale measured on the run leaves a thumb row at either reading
        // and the measurement's own rounding, far less than the drawn ends.
        const double allowed = rowsPerThumbRow ? 2 * *rowsPerThumbRow + 0.02 * span : tolerance(*thumbs[i], span);
        return RangeCheck{int(i), stitched, *read, allowed};
    }
    return std::nullopt;
}

std::optional<double> calibratedScale(const std::vector<std::optional<Thumb>> &thumbs,
                                      const std::vector<std::optional<int>> &travels) {
    double pageRows = 0, thumbRows = 0;
    for (size_t i = 1; i < std::min(thumbs.size(), travels.size()); ++i) {
        if (!travels[i] || !thumbs[i - 1] || !thumbs[i] || !travel(*thumbs[i - 1], *thumbs[i])) continue;
        pageRows += *travels[i];
        thumbRows += thumbs[i]->centre - thumbs[i - 1]->centre;
    }
    if (thumbRows < kCalibrationRows || pageRows <= 0) return std::nullopt;
    return pageRows / thumbRows;
}

}  // namespace ScrollbarGauge
