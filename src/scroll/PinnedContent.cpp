#include "scroll/PinnedContent.h"

#include "scroll/CommonColour.h"
#include "scroll/FrameComparison.h"
#include "scroll/FrameRows.h"
#include "scroll/StickyBands.h"
#include "scroll/WheelTravel.h"

#include <algorithm>
#include <cstring>

namespace PinnedContent {

namespace {

// The colour most pixels of the row have.
quint32 commonColour(const quint32 *row, int width, std::vector<quint32> &scratch) {
    scratch.assign(row, row + width);
    return commonColourOf(scratch);
}

}  // namespace

int pinnedPixels(const QImage &previous, const QImage &current, int travel, int top, int bottom, const Unfixed &unfixed,
                 std::vector<QPoint> *where) {
    const QImage a = FrameComparison::normalized(previous);
    const QImage b = FrameComparison::normalized(current);
    if (a.isNull() || b.isNull() || a.size() != b.size() || travel <= 0) return 0;
    top = std::max(0, top);
    bottom = std::min(bottom, a.height());
    int pinned = 0;
    std::vector<quint32> scratch;
    // A pixel that follows the move shows in the newer frame `travel` rows
    // higher than in the older one. Rows near the band's top are checked
    // against where their content came from, rows near its bottom against
    // where the older frame's content went.
    for (int y = top; y < bottom; ++y) {
        const auto *before = reinterpret_cast<const quint32 *>(a.constScanLine(y));
        const auto *after = reinterpret_cast<const quint32 *>(b.constScanLine(y));
        const auto *cameFrom =
            y + travel < bottom ? reinterpret_cast<const quint32 *>(a.constScanLine(y + travel)) : nullptr;
        const auto *wentTo =
            y - travel >= top ? reinterpret_cast<const quint32 *>(b.constScanLine(y - travel)) : nullptr;
        if (!cameFrom && !wentTo) continue;
        // Rows that followed the move whole, the common case, are passed
        // over at memory speed.
        const size_t bytes = size_t(a.width()) * sizeof(quint32);
        if ((!cameFrom || std::memcmp(after, cameFrom, bytes) == 0) &&
            (!wentTo || std::memcmp(before, wentTo, bytes) == 0))
            continue;
        const bool background = unfixed.background;
        const quint32 plain = background ? commonColour(before, a.width(), scratch) : 0;
        const bool pointerRow = y >= unfixed.pointerArea.top() && y <= unfixed.pointerArea.bottom();
        for (int x = 0; x < a.width(); ++x) {
            if (after[x] != before[x]) continue;
            if (background && before[x] == plain) continue;
            if (pointerRow && x >= unfixed.pointerArea.left() && x <= unfixed.pointerArea.right()) continue;
            // Where both are known, the pixel must match neither: a hover
            // effect on content passing by (a heading's link mark) changes
            // one of them without anything staying put.
            if ((!cameFrom || after[x] != cameFrom[x]) && (!wentTo || before[x] != wentTo[x])) {
                ++pinned;
                if (where) where->emplace_back(x, y);
            }
        }
    }
    return pinned;
}

bool repeatsInResult(const FrameSource &frames, const std::vector<std::optional<int>> &known, int header, int footer) {
    QImage previous;  // frame i - 1 when it was read for the step before
    int previousIndex = -1;
    for (int i = 1; i < frames.count() && size_t(i) < known.size(); ++i) {
        if (!known[size_t(i)] || *known[size_t(i)] <= 0) continue;
        if (previousIndex != i - 1) previous = frames.frame(i - 1);
        QImage current = frames.frame(i);
        // An element that stuck to the top between these frames (a table's
        // heading) is a fixed header for this step, shown once.
        const int stuck = StickyBands::stuckTopRows(FrameComparison::normalized(previous),
                                                    FrameComparison::normalized(current), current.height() * 2 / 5);
        const int edge = std::max(header, stuck);
        const int top = edge > 0 ? edge + kFringeRows : 0;
        const int bottom = current.height() - (footer > 0 ? footer + kFringeRows : 0);
        const int travel = *known[size_t(i)];
        if (pinnedPixels(previous, current, travel, top, bottom) >= kMinPixels) {
            // Or it stuck to the top in this step: the rows it covers are
            // all that differ, and it is shown once from here on.
            const int newly =
                WheelTravel::newlyStuckRows(FrameRows(previous), FrameRows(current), travel, current.height() * 2 / 5);
            if (newly <= edge || pinnedPixels(previous, current, travel, newly + kFringeRows, bottom) >= kMinPixels)
                return true;
        }
        previous = std::move(current);
        previousIndex = i;
    }
    return false;
}

void settle(StitchResult &result) {
    if (result.pinnedUnderPointer.empty()) return;
    std::vector<std::optional<int>> offsets(1, 0);  // by frame: its row 0 in the image
    for (const StitchSeamReport &report : result.seams) {
        if (report.contributed <= 0 || report.outputY < 0 || report.frameIndex < 0) continue;
        if (size_t(report.frameIndex) >= offsets.size()) offsets.resize(size_t(report.frameIndex) + 1);
        offsets[size_t(report.frameIndex)] = report.outputY - report.cropY;
    }
    const QImage &image = result.image;
    // Whether the image shows the spot where frame `f` lies; a frame that
    // added no rows shows nothing of its own.
    auto shownAt = [&](const StayedPutSpot &spot, int f) {
        if (f < 0 || size_t(f) >= offsets.size() || !offsets[size_t(f)] || image.depth() != 32) return false;
        const int offset = *offsets[size_t(f)];
        int shown = 0;
        for (size_t k = 0; k < spot.at.size() && k < spot.colours.size(); ++k) {
            const QPoint p = spot.at[k] + QPoint(0, offset);
            if (p.y() < 0 || p.y() >= image.height() || p.x() < 0 || p.x() >= image.width()) continue;
            const QRgb pixel = reinterpret_cast<const QRgb *>(image.constScanLine(p.y()))[p.x()];
            if (((pixel ^ spot.colours[k]) & 0x00ffffffu) == 0 && ++shown >= kMinPixels) return true;
        }
        return false;
    };
    bool repeats = false;
    for (const StayedPutSpot &spot : result.pinnedUnderPointer)
        repeats = repeats || shownAt(spot, spot.older) || shownAt(spot, spot.newer);
    result.pinnedRepeats = repeats;
    result.pinnedUnderPointer.clear();
}

bool repeatsInResult(const std::vector<QImage> &frames, const std::vector<std::optional<int>> &known, int header,
                     int footer) {
    return repeatsInResult(ImageFrames(frames), known, header, footer);
}

}  // namespace PinnedContent
