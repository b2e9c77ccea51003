#include "scroll/StickyBands.h"

#include "scroll/FrameComparison.h"
#include "scroll/LumaRowTable.h"
#include "scroll/ScrollbarGauge.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace StickyBands {

namespace {

// Rows of a bar with a small changing part: at least this share of the
// row's pixels is the same in every frame.
constexpr double kNearlyFixed = 0.97;

int rowAt(const QImage &frame, StickyEdge edge, int k) {
    return edge == StickyEdge::top ? k : frame.height() - 1 - k;
}

bool flatRow(const QImage &image, int y) {
    const uint32_t ignore = image.format() == QImage::Format_RGB32 ? 0xff000000u : 0u;
    const auto *p = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
    const uint32_t first = p[0] | ignore;
    for (int x = 1; x < image.width(); ++x)
        if ((p[x] | ignore) != first) return false;
    return true;
}

uint32_t rowColour(const QImage &image, int y) {
    const uint32_t ignore = image.format() == QImage::Format_RGB32 ? 0xff000000u : 0u;
    return reinterpret_cast<const uint32_t *>(image.constScanLine(y))[0] | ignore;
}

// A run of plain rows at the edge, the same in every frame, is the edge of
// a bar the selection cut through (a footer's top rows) when its colours are
// none of the colours of the plain rows between the two edges' runs, the
// page's own background; blank space of the page that happened to be in the
// same place in every frame shows the background's colour. A page without
// plain rows tells nothing: no bar.
bool barEdge(const QImage &first, StickyEdge edge, int run, int otherRun) {
    if (run <= 0) return false;
    std::vector<uint32_t> colours;
    for (int r = 0; r < run; ++r) colours.push_back(rowColour(first, rowAt(first, edge, r)));
    const int begin = edge == StickyEdge::top ? run : otherRun;
    const int end = first.height() - (edge == StickyEdge::top ? otherRun : run);
    bool plain = false;
    for (int y = begin; y < end; ++y) {
        if (!flatRow(first, y)) continue;
        if (std::find(colours.begin(), colours.end(), rowColour(first, y)) != colours.end()) return false;
        plain = true;
    }
    return plain;
}

// The rows from the edge, up to `limit`, in which `frame` shows what `first`
// shows: wholly, or (with `share` below 1) for at least that share of the
// row's pixels. A frame of another width shows none of it.
int rowsLike(const QImage &first, const QImage &frame, StickyEdge edge, int limit, double share) {
    const int width = first.width();
    if (frame.width() != width) return 0;
    int k = 0;
    for (; k < limit && k < frame.height(); ++k) {
        const int equal = equalPixels(first, rowAt(first, edge, k), frame, rowAt(frame, edge, k));
        if (share >= 1.0 ? equal != width : equal < share * width) break;
    }
    return k;
}

// The rows from the edge, up to `limit`, that are the same in every frame:
// the fewest any frame shares with the first. Frames are read one at a time.
int sharedRows(const FrameSource &frames, const QImage &first, StickyEdge edge, int limit, double share) {
    int k = std::max(0, limit);
    for (int i = 1; i < frames.count() && k > 0; ++i)
        k = std::min(k, rowsLike(first, lumaReadable(frames.frame(i)), edge, k, share));
    return k;
}

}  // namespace

// Pixels of row `ya` of `a` equal to row `yb` of `b` (RGB32's unused byte
// ignored), over the columns both have.
int equalPixels(const QImage &a, int ya, const QImage &b, int yb) {
    const int width = std::min(a.width(), b.width());
    const uint32_t ignoreA = a.format() == QImage::Format_RGB32 ? 0xff000000u : 0u;
    const uint32_t ignoreB = b.format() == QImage::Format_RGB32 ? 0xff000000u : 0u;
    const auto *pa = reinterpret_cast<const uint32_t *>(a.constScanLine(ya));
    const auto *pb = reinterpret_cast<const uint32_t *>(b.constScanLine(yb));
    int equal = 0;
    for (int x = 0; x < width; ++x) equal += (pa[x] | ignoreA) == (pb[x] | ignoreB);
    return equal;
}

int cap(const FrameSource &frames) {
    if (frames.empty()) return 0;
    int height = frames.size(0).height();
    for (int i = 1; i < frames.count(); ++i) height = std::min(height, frames.size(i).height());
    return int(0.4 * height);
}

int cap(const std::vector<QImage> &frames) {
    return cap(ImageFrames(frames));
}

int fixedRows(const FrameSource &frames, StickyEdge edge, int limit) {
    if (frames.count() < 2) return 0;
    const QImage first = lumaReadable(frames.frame(0));
    if (first.isNull()) return 0;
    const int k = sharedRows(frames, first, edge, limit, 1.0);
    // Rows of plain background are alike in every frame whether or not a bar
    // is there: a run without anything drawn in it is no bar.
    for (int r = 0; r < k; ++r)
        if (!flatRow(first, rowAt(first, edge, r))) return k;
    return 0;
}

int fixedRows(const std::vector<QImage> &frames, StickyEdge edge, int limit) {
    return fixedRows(ImageFrames(frames), edge, limit);
}

// Per edge: the exact run of identical rows, unless the estimate reaches more
// than a cell further and the rows up to about there are the same in every
// frame but for a small part (a bar with a clock or a spinner in it): they
// count as the bar too, up to the first row that is not. Rows the same in
// every frame are also the same but for a small part, so both runs are
// followed from the edge, each frame read once for both edges.
Edges measureEdges(const FrameSource &frames, int topEstimate, int bottomEstimate) {
    if (frames.count() < 2) return {};
    const QImage first = lumaReadable(frames.frame(0));
    if (first.isNull()) return {};
    const int limit = cap(frames);
    const StickyEdge edges[2] = {StickyEdge::top, StickyEdge::bottom};
    int estimate[2] = {std::min(topEstimate, limit), std::min(bottomEstimate, limit)};
    int exact[2] = {limit, limit};
    int nearly[2];
    for (int e = 0; e < 2; ++e) nearly[e] = estimate[e] > 8 ? std::min(limit, estimate[e] + 8) : 0;
    // The runs only shrink: once no frame leaves any at either edge, the
    // rest of the frames (hundreds, each decoded to be read) can't change
    // that and are not read.
    for (int i = 1; i < frames.count() && exact[0] + exact[1] + nearly[0] + nearly[1] > 0; ++i) {
        const QImage frame = lumaReadable(frames.frame(i));
        for (int e = 0; e < 2; ++e) {
            exact[e] = std::min(exact[e], rowsLike(first, frame, edges[e], exact[e], 1.0));
            nearly[e] = std::min(nearly[e], rowsLike(first, frame, edges[e], nearly[e], kNearlyFixed));
        }
    }
    int measured[2];
    for (int e = 0; e < 2; ++e) {
        // Rows of plain background are alike in every frame whether or not
        // a bar is there: a run without anything drawn in it is no bar,
        // unless it is plainly not the page's background.
        bool content = false;
        for (int r = 0; r < exact[e] && !content; ++r) content = !flatRow(first, rowAt(first, edges[e], r));
        if (!content) content = barEdge(first, edges[e], exact[e], exact[1 - e]);
        const int run = content ? exact[e] : 0;
        measured[e] = estimate[e] <= run + 8 || nearly[e] < estimate[e] - 8 ? run : nearly[e];
    }
    return {measured[0], measured[1]};
}

int measure(const FrameSource &frames, StickyEdge edge, int estimate) {
    const Edges bands = edge == StickyEdge::top ? measureEdges(frames, estimate, 0) : measureEdges(frames, 0, estimate);
    return edge == StickyEdge::top ? bands.top : bands.bottom;
}

int measure(const std::vector<QImage> &frames, StickyEdge edge, int estimate) {
    return measure(ImageFrames(frames), edge, estimate);
}

// A scrollbar is drawn in two colours, the track's and the thumb's (the
// thumb's also for the step buttons' arrows), with a few antialiased pixels
// at the thumb's ends: every row is nearly all of those two colours, and the
// thumb's colour makes at most three runs in a row (arrow, thumb, arrow). A
// bar with text on it has many more runs and shades.
bool onlyTrackAndThumb(const QImage &band) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < band.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(band.constScanLine(y));
        for (int x = 0; x < band.width(); ++x) ++counts[p[x] | 0xff000000u];
    }
    std::vector<std::pair<int, QRgb>> byCount;
    for (const auto &[colour, n] : counts) byCount.emplace_back(n, colour);
    std::sort(byCount.rbegin(), byCount.rend());
    if (byCount.size() < 2) return false;
    const QRgb track = byCount[0].second, thumb = byCount[1].second;
    const int width = band.width();
    for (int y = 0; y < band.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(band.constScanLine(y));
        int others = 0, runs = 0;
        for (int x = 0; x < width; ++x) {
            const QRgb c = p[x] | 0xff000000u;
            if (c != track && c != thumb) ++others;
            if (c == thumb && (x == 0 || (p[x - 1] | 0xff000000u) != thumb)) ++runs;
        }
        if (others * 20 > width || runs > 3) return false;
    }
    return true;
}

// Turned a quarter, the band is a vertical strip, and the gauge that reads
// the page's vertical scrollbar tells a track with a thumb from page content.
bool isHorizontalScrollbar(const QImage &frame, int rows, double scale) {
    // Classic scrollbars are 15 to 17 points thick, overlay ones thinner; a
    // page zoomed to twice its size (a browser's own scale) draws its bars
    // twice as thick on a desktop at scale 1.
    constexpr double kThickest = 40.0;
    if (frame.isNull() || rows < 4 || rows > kThickest * std::max(1.0, scale) || rows >= frame.height()) return false;
    const int width = frame.width();
    const QImage band = frame.copy(0, frame.height() - rows, width, rows).transformed(QTransform().rotate(90));
    // The bar runs along the whole area, but for a corner and its buttons.
    const auto thumb = ScrollbarGauge::read(band, width / 10, width - width / 10);
    if (!thumb || thumb->length >= thumb->bar()) return false;
    return onlyTrackAndThumb(frame.copy(0, frame.height() - rows, width, rows).convertToFormat(QImage::Format_RGB32));
}

int stuckTopRows(const QImage &a, const QImage &b, int limit) {
    if (a.depth() != 32 || b.depth() != 32 || a.width() != b.width()) return 0;
    const int most = std::min({limit, a.height(), b.height()});
    int rows = 0;
    bool drawn = false;
    while (rows < most && equalPixels(a, rows, b, rows) == a.width()) {
        drawn = drawn || !flatRow(a, rows);
        ++rows;
    }
    return drawn && rows < most ? rows : 0;
}

int estimatedHeight(const FrameSource &frames, StickyEdge edge) {
    std::vector<QImage> first;
    for (int i = 0; i < std::min(6, frames.count()); ++i) first.push_back(frames.frame(i));
    return estimatedHeight(first, edge);
}

int estimatedHeight(const std::vector<QImage> &frames, StickyEdge edge) {
    const int k = int(std::min<size_t>(6, frames.size()));
    if (k < 2) return 0;
    const QImage &first = frames[0];
    if (first.isNull()) return 0;
    const int height = first.height();
    int cap = int(0.4 * height);
    if (cap >= 421) cap = 420;
    if (cap < 32) return 0;
    const int others = k - 1;
    const int required = others == 1 ? 1 : std::max(2, int(std::lround(0.6 * others)));
    auto stripRow = [edge](const QImage &frame, int y) { return edge == StickyEdge::top ? y : frame.height() - y - 4; };

    int stable = 0, misses = 0;
    bool textured = false;
    for (int y = 8; y <= cap; y += 8) {
        const int row = stripRow(first, y);
        if (row < 0 || row + 4 > height) break;
        const auto reference = FrameComparison::samples(first, QRectF(0, row, first.width(), 4), 64, 1);
        if (!reference) break;
        const auto [lo, hi] = std::minmax_element(reference->begin(), reference->end());
        if (*hi - *lo >= 25) textured = true;
        int matching = 0;
        for (int i = 1; i < k; ++i) {
            const QImage &frame = frames[i];
            if (frame.isNull()) continue;
            const int frow = stripRow(frame, y);
            if (frow < 0 || frow + 4 > frame.height()) continue;
            const auto strip = FrameComparison::samples(frame, QRectF(0, frow, frame.width(), 4), 64, 1);
            if (!strip || strip->size() != reference->size()) continue;
            double sum = 0;
            for (size_t j = 0; j < strip->size(); ++j) sum += std::abs(int((*strip)[j]) - int((*reference)[j]));
            if (sum / double(strip->size()) < 10.0) ++matching;
        }
        if (matching >= required) {
            stable = y;
            misses = 0;
        } else if (++misses >= 2 && stable >= 24) {
            break;
        }
    }
    if (!textured || stable < 32) return 0;
    return std::min(stable + 8, cap);
}

}  // namespace StickyBands
