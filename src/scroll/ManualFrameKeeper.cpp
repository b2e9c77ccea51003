#include "scroll/ManualFrameKeeper.h"

#include "scroll/LinkAddressBox.h"
#include "scroll/PaintedFill.h"
#include "scroll/PointerHover.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

ManualFrameKeeper::Verdict ManualFrameKeeper::decide(double difference, std::optional<int> travel, double sinceLastKept,
                                                     bool scrolledBack) {
    if (!(difference > kMinimumDifference)) return Verdict::unchanged;
    if (scrolledBack) return Verdict::scrolledBack;
    if (travel) return *travel >= kMinimumTravel ? Verdict::keep : Verdict::tooLittleTravel;
    return difference > kTimeRuleDifference && sinceLastKept >= kTimeRuleInterval ? Verdict::keep : Verdict::tooSoon;
}

ManualFrameKeeper::ManualFrameKeeper(ManualFrameBudget::Limits limits) : m_limits(limits), m_budget(limits) {}

void ManualFrameKeeper::reset(double now, double scale) {
    m_scale = scale > 0 && std::isfinite(scale) ? scale : 1.0;
    m_firstAtPlace = QImage();
    m_firstAtPlacePointer.reset();
    m_budget = ManualFrameBudget(m_limits);
    m_store.truncate(0);
    m_pointers.clear();
    m_last = QImage();
    m_lastGrid.reset();
    m_offeredGrid.reset();
    m_lastTravel = {};
    m_lastBand = {};
    m_lastKeptAt = now;
    m_lastKeptByTravel = false;
    m_lastStep.reset();
    m_finalIntoPlain = false;
    m_finalLinkAddress = false;
    m_finalFromFirstAtPlace = false;
}

qint64 ManualFrameKeeper::heldBytes() const {
    // The last kept frame is held whole besides its compressed copy.
    return m_store.storedBytes() + ScrollFrameBudget::frameBytes(m_last);
}

// Keeping `frame` to the budget: the store holds it whole until its worker
// has compressed it (the same pixels as the last kept frame it becomes).
ManualFrameBudget::Frame ManualFrameKeeper::budgetFrame(const QImage &frame, std::optional<int> travel) const {
    ManualFrameBudget::Frame out;
    out.heldBytes = heldBytes() + ScrollFrameBudget::frameBytes(frame);
    out.rowBytes = qint64(frame.width()) * 4;
    out.height = frame.height();
    out.travel = m_last.isNull() ? std::nullopt : travel;
    return out;
}

bool ManualFrameKeeper::hasRoom() const {
    return m_budget.canAdd(budgetFrame(m_last, std::nullopt));
}

// Travel from the last kept frame to `frame` over the part both frames
// share, when both are large enough to measure; `prepared` receives the
// frame read for the measurement, so a kept frame is not read again.
//
// The travel is searched downwards only, and a page scrolled back up can
// show a false downward match (text lines look alike); the same search
// from the frame to the last kept one tells: when it matches better, the
// frame shows content above the last kept frame, and keeping it would
// break the seams.
ManualFrameKeeper::Motion ManualFrameKeeper::motionTo(const QImage &frame, PageMotionAnalyzer::TravelFrame &prepared) {
    const int w = std::min(m_last.width(), frame.width());
    const int h = std::min(m_last.height(), frame.height());
    if (w <= kMeasurableSize || h <= kMeasurableSize) return {};
    const QRectF band(0, 0, w, h);
    if (band != m_lastBand || m_lastTravel.isNull()) {
        m_lastTravel = PageMotionAnalyzer::TravelFrame(m_last, band);
        m_lastBand = band;
    }
    prepared = PageMotionAnalyzer::TravelFrame(frame, band);
    const auto forward = PageMotionAnalyzer::measureTravel(m_lastTravel, prepared);
    // A downward match as good as a true upward one needs no second search.
    const bool sure = forward && forward->agreement >= kBackAgreement;
    const auto backward = sure ? std::nullopt : PageMotionAnalyzer::measureTravel(prepared, m_lastTravel);
    Motion motion;
    if (backward && backward->delta > 0 && backward->agreement >= kBackAgreement &&
        (!forward || backward->agreement > forward->agreement)) {
        motion.back = true;
        return motion;
    }
    if (forward) motion.travel = forward->delta;
    return motion;
}

ManualFrameKeeper::Offer ManualFrameKeeper::offer(const QImage &frame, double now, std::optional<QPoint> pointer) {
    Offer out;
    out.count = count();
    if (frame.isNull()) return out;
    auto grid = FrameComparison::differenceGrid(frame);
    noteFirstAtPlace(frame, pointer, m_offeredGrid && grid && *grid == *m_offeredGrid);
    PageMotionAnalyzer::TravelFrame prepared;
    std::optional<int> travel;
    if (m_last.isNull()) {
        out.verdict = Verdict::keep;
    } else {
        const double difference = FrameComparison::gridDifference(m_lastGrid, grid);
        // The travel is measured only for a frame that changed at all.
        const Motion motion = difference > kMinimumDifference ? motionTo(frame, prepared) : Motion{};
        travel = motion.travel;
        out.travel = travel;
        out.verdict = decide(difference, motion.travel, now - m_lastKeptAt, motion.back);
    }
    const bool changed = !m_offeredGrid || FrameComparison::gridDifference(m_offeredGrid, grid) > kMinimumDifference;
    out.moving =
        changed && (out.verdict == Verdict::tooLittleTravel || (out.verdict == Verdict::tooSoon && m_lastKeptByTravel));
    m_offeredGrid = grid;
    // A page whose tiles are being drawn: the last kept frame gives way to
    // the better drawn one, at rest or moved on while the frame before
    // still overlaps it (a frame grabbed half drawn in a flick is not used
    // when the next grab shows its rows drawn). Its plain tiles may also
    // have matched the frame at a travel it did not move (text lines look
    // alike): the frame is first compared in place.
    if (!m_last.isNull() && out.verdict != Verdict::scrolledBack && grid != m_lastGrid) {
        const bool movedOn = out.verdict == Verdict::tooLittleTravel || out.verdict == Verdict::keep;
        const int on = movedOn ? travel.value_or(0) : 0;
        const bool inPlace = replaceWhenFilledIn(frame, 0, grid, prepared, pointer);
        if (inPlace || (on > 0 && replaceWhenFilledIn(frame, on, grid, prepared, pointer))) {
            out.replaced = true;
            out.replacedBy = inPlace ? 0 : on;
            out.moving = out.moving || (!inPlace && out.verdict == Verdict::keep);
            out.travel = std::nullopt;
            return out;
        }
    }
    if (out.verdict != Verdict::keep) return out;
    if (!append(frame, now, travel, std::move(grid), std::move(prepared), pointer)) {
        out.refusal = m_budget.refusal();
        return out;
    }
    out.kept = true;
    out.moving = true;
    out.count = count();
    return out;
}

// A browser shows the address of the link under the pointer a moment
// after the page comes to rest, over the page at a bottom corner: the
// first frame grabbed at rest there may show the page where Done's frame
// shows the address. The first frame offered at each place is held until a
// frame shows the page elsewhere. A frame whose comparison grid is the one
// offered before shows the same place without a look at its pixels (most
// grabs at rest): Done's frame is compared with the one held pixel for
// pixel before it is taken.
void ManualFrameKeeper::noteFirstAtPlace(const QImage &frame, std::optional<QPoint> pointer, bool sameGrid) {
    if (!m_firstAtPlace.isNull() && sameGrid) return;
    std::vector<QPoint> pointers;
    if (pointer) pointers.push_back(*pointer);
    if (m_firstAtPlacePointer) pointers.push_back(*m_firstAtPlacePointer);
    if (!m_firstAtPlace.isNull() && LinkAddressBox::samePlace(m_firstAtPlace, frame, m_scale, pointers)) return;
    m_firstAtPlace = frame;
    m_firstAtPlacePointer = pointer;
}

std::pair<QImage, std::optional<QPoint>> ManualFrameKeeper::withoutLateAddress(const QImage &frameImage,
                                                                               std::optional<QPoint> pointer,
                                                                               double scale) const {
    if (m_firstAtPlace.isNull() || m_firstAtPlace.size() != frameImage.size()) return {frameImage, pointer};
    const QImage frame = frameImage.depth() == 32 ? frameImage : frameImage.convertToFormat(QImage::Format_RGB32);
    const QImage first =
        m_firstAtPlace.depth() == 32 ? m_firstAtPlace : m_firstAtPlace.convertToFormat(QImage::Format_RGB32);
    std::vector<QPoint> pointers;
    if (pointer) pointers.push_back(*pointer);
    if (m_firstAtPlacePointer) pointers.push_back(*m_firstAtPlacePointer);
    const std::optional<QRect> box = LinkAddressBox::bottomCornerBox(first, frame, 0, scale, pointers);
    if (box && LinkAddressBox::drawnOver(frame, *box) && !LinkAddressBox::drawnOver(first, *box))
        return {m_firstAtPlace, m_firstAtPlacePointer};
    return {frameImage, pointer};
}

bool ManualFrameKeeper::offerFinal(const QImage &grabbed, double now, std::optional<QPoint> grabbedPointer,
                                   double scale) {
    m_finalIntoPlain = false;
    m_finalLinkAddress = false;
    m_finalFromFirstAtPlace = false;
    const bool taken = takeFinal(grabbed, now, grabbedPointer, scale);
    // The last kept frame, Done's or one before it, may itself show the
    // address over the rows it adds (the browser showed it by the first
    // grab at rest).
    if (!m_finalLinkAddress && count() >= 2 && m_lastStep) {
        const QImage before = m_store.frame(count() - 2).convertToFormat(QImage::Format_RGB32);
        const QImage last = m_last.convertToFormat(QImage::Format_RGB32);
        m_finalLinkAddress = LinkAddressBox::addressOverOwnRows(before, last, *m_lastStep, scale, m_pointers.back());
    }
    return taken;
}

bool ManualFrameKeeper::takeFinal(const QImage &grabbed, double now, std::optional<QPoint> grabbedPointer,
                                  double scale) {
    if (grabbed.isNull()) return false;
    const auto chosen = withoutLateAddress(grabbed, grabbedPointer, scale);
    m_finalFromFirstAtPlace = chosen.first.constBits() != grabbed.constBits();
    const QImage &frame = chosen.first;
    const std::optional<QPoint> pointer = chosen.second;
    auto grid = FrameComparison::differenceGrid(frame);
    if (!m_last.isNull() && grid != m_lastGrid) {
        PageMotionAnalyzer::TravelFrame unread;
        if (replaceWhenFilledIn(frame, 0, grid, unread, pointer)) return true;
        bool taken = false;
        if (settleLinkAddress(frame, grid, pointer, scale, taken)) return taken;
    }
    // The page's last rows may be a short step on from the last kept frame
    // (the end of a page scrolled click by click): too little change for
    // the difference, but rows no other frame shows.
    if (!m_last.isNull() && !(FrameComparison::gridDifference(m_lastGrid, grid) > kMinimumDifference)) {
        PageMotionAnalyzer::TravelFrame prepared;
        const Motion motion = motionTo(frame, prepared);
        if (!motion.back && motion.travel.value_or(0) > 0 && motion.travel.value_or(0) < kMinimumTravel &&
            replaceWhenFilledIn(frame, motion.travel.value_or(0), grid, prepared, pointer))
            return true;
        if (motion.back || motion.travel.value_or(0) < 1) {
            // A last short step into a page's blank end: too little of the
            // frame changed for the travel to be measured, but its content
            // sits exactly a few rows up from the last frame's; the rows
            // place it, as they will in the stitch.
            if (!motion.back && exactStepOn(m_last, frame))
                return append(frame, now, std::nullopt, std::move(grid), {}, pointer);
            // A page ending in blank space (a stylesheet's padding) scrolled
            // on until its last content left the frame: the frame is too
            // like the last one to keep and no rows place it.
            m_finalIntoPlain = !motion.back && movedIntoPlainRows(m_last, frame);
            return false;
        }
    }
    return append(frame, now, std::nullopt, std::move(grid), {}, pointer);
}

namespace {

// The colour of row `y` when every pixel of it has that colour.
std::optional<QRgb> plainRow(const QImage &image, int y) {
    const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = 1; x < image.width(); ++x)
        if (line[x] != line[0]) return std::nullopt;
    return line[0];
}

// How many rows on from `last` the page shows in `frame`: the one step at
// which every row of `frame` below a top band the same in place is `last`'s
// row that far down, over an overlap with at least kStepContentRows rows
// that are not one colour. None when no step, or more than one, fits.
constexpr int kStepContentRows = 8;

std::optional<int> exactStep(const QImage &last, const QImage &frame) {
    if (last.format() != frame.format() || last.depth() != 32 || last.size() != frame.size()) return std::nullopt;
    const int h = frame.height();
    const qsizetype bytes = qsizetype(frame.width()) * 4;
    std::vector<size_t> before(static_cast<size_t>(h)), after(static_cast<size_t>(h));
    std::vector<int> contentAbove(static_cast<size_t>(h) + 1, 0);  // content rows of `frame` above row y
    for (int y = 0; y < h; ++y) {
        before[size_t(y)] = qHashBits(last.constScanLine(y), bytes);
        after[size_t(y)] = qHashBits(frame.constScanLine(y), bytes);
        contentAbove[size_t(y) + 1] = contentAbove[size_t(y)] + (plainRow(frame, y) ? 0 : 1);
    }
    // Rows the same in place at the top (a border, a fixed header) are left
    // out of the comparison.
    int top = 0;
    while (top < h / 4 && after[size_t(top)] == before[size_t(top)]) ++top;
    std::optional<int> found;
    for (int step = 1; step < h - top; ++step) {
        if (contentAbove[size_t(h - step)] - contentAbove[size_t(top)] < kStepContentRows) break;
        bool same = true;
        for (int y = top; y < h - step && same; ++y) same = after[size_t(y)] == before[size_t(y + step)];
        if (!same) continue;
        if (found) return std::nullopt;
        found = step;
    }
    if (!found) return std::nullopt;
    // The hashes agree: the pixels too, over the overlap.
    for (int y = top; y < h - *found; ++y)
        if (std::memcmp(frame.constScanLine(y), last.constScanLine(y + *found), size_t(bytes)) != 0)
            return std::nullopt;
    return found;
}

bool sameRowAt(const QImage &a, int ya, const QImage &b, int yb) {
    const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(ya));
    const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(yb));
    for (int x = 0; x < a.width(); ++x)
        if (((p[x] ^ q[x]) & 0x00ffffffu) != 0) return false;
    return true;
}

bool sameRow(const QImage &a, const QImage &b, int y) {
    return std::equal(reinterpret_cast<const QRgb *>(a.constScanLine(y)),
                      reinterpret_cast<const QRgb *>(a.constScanLine(y)) + a.width(),
                      reinterpret_cast<const QRgb *>(b.constScanLine(y)));
}

}  // namespace

// A browser shows the address of the link under the pointer in a box at a
// bottom corner of the window, over the page. It updates what the pointer
// hovers when the page stops: a frame grabbed on the move may show the
// address of a link the page has carried away, gone once it rests, and a
// page that rests with a link under the pointer shows it a moment after
// the first frames at rest. Done's frame and the last kept frame at the
// same place or a few rows apart, differing only in such a box, show the
// same page rows: whichever shows the box drawn over the page gives way to
// the one that shows the page there. When the box is in both, or only in
// Done's frame with rows of its own, the image will show it: that is told.
bool ManualFrameKeeper::settleLinkAddress(const QImage &frameImage, std::optional<std::vector<uint8_t>> &grid,
                                          std::optional<QPoint> pointer, double scale, bool &taken) {
    if (frameImage.size() != m_last.size()) return false;
    const QImage frame = frameImage.depth() == 32 ? frameImage : frameImage.convertToFormat(QImage::Format_RGB32);
    const QImage last = m_last.depth() == 32 ? m_last : m_last.convertToFormat(QImage::Format_RGB32);
    // Where the pointer lay in either frame, in Done's frame's rows.
    auto pointersAt = [&](int travel) {
        std::vector<QPoint> out;
        if (pointer) out.push_back(*pointer);
        if (!m_pointers.empty() && m_pointers.back()) out.push_back(*m_pointers.back() - QPoint(0, travel));
        return out;
    };
    PageMotionAnalyzer::TravelFrame prepared;
    int travel = 0;
    std::optional<QRect> box = LinkAddressBox::bottomCornerBox(last, frame, 0, scale, pointersAt(0));
    if (!box) {
        const Motion motion = motionTo(frameImage, prepared);
        travel = motion.travel.value_or(0);
        if (motion.back || travel <= 0 || travel >= kMinimumTravel) return false;
        box = LinkAddressBox::bottomCornerBox(last, frame, travel, scale, pointersAt(travel));
        if (!box) {
            // No address over the rows both show; Done's frame may still
            // show the link under the pointer lit, its address over the
            // rows it adds, which no other frame shows.
            m_finalLinkAddress = litOnlyAtDone(frame, travel, scale, pointer) ||
                                 LinkAddressBox::addressOverOwnRows(last, frame, travel, scale, pointer);
            return false;
        }
    }
    const bool inLast = LinkAddressBox::drawnOver(last, box->translated(0, travel));
    const bool inFrame = LinkAddressBox::drawnOver(frame, *box);
    if (inLast == inFrame) {
        // Drawn over in neither: the page itself changed there.
        m_finalLinkAddress = inLast;
        return false;
    }
    if (inLast) {
        taken = takeLastPlace(frameImage, travel, grid, prepared, pointer);
        m_finalLinkAddress = !taken;
        return taken;
    }
    // Only Done's frame shows it: in place, the last kept frame shows the
    // page's rows without it; a few rows on, the rows it adds show it.
    m_finalLinkAddress = travel > 0;
    taken = false;
    return travel == 0;
}

// Whether the rows near the pointer in Done's frame, `travel` rows on from
// the last kept frame, differ from the frame kept before the last where
// the last kept frame shows them as that one does: the pointer, at rest,
// lights up what lies under it in Done's frame only. The frame before the
// last must have shown those page rows further than the pointer's reach
// from it.
bool ManualFrameKeeper::litOnlyAtDone(const QImage &frameImage, int travel, double scale,
                                      std::optional<QPoint> pointer) const {
    if (!pointer || count() < 2 || !m_lastStep || travel < 0) return false;
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0;
    const int reach = std::max(1, int(std::lround(PointerHover::kReachPoints * scale)));
    const int apartRows = *m_lastStep + travel;  // from the frame before the last to Done's
    if (apartRows <= reach) return false;
    const QImage older = m_store.frame(count() - 2).convertToFormat(QImage::Format_RGB32);
    const QImage last = m_last.convertToFormat(QImage::Format_RGB32);
    const QImage frame = frameImage.convertToFormat(QImage::Format_RGB32);
    if (older.size() != frame.size() || last.size() != frame.size()) return false;
    const int top = std::max(0, pointer->y() - reach);
    const int bottom = std::min(frame.height() - apartRows, pointer->y() + reach + 1);
    if (top >= bottom) return false;
    bool doneDiffers = false;
    for (int y = top; y < bottom; ++y) {
        if (!sameRowAt(last, y + travel, older, y + apartRows)) return false;
        doneDiffers = doneDiffers || !sameRowAt(frame, y, older, y + apartRows);
    }
    return doneDiffers;
}

std::optional<int> ManualFrameKeeper::exactStepOn(const QImage &last, const QImage &frame) {
    return exactStep(last, frame);
}

bool ManualFrameKeeper::movedIntoPlainRows(const QImage &lastImage, const QImage &frameImage) {
    if (lastImage.size() != frameImage.size() || lastImage.isNull()) return false;
    const QImage last = lastImage.convertToFormat(QImage::Format_RGB32);
    const QImage frame = frameImage.convertToFormat(QImage::Format_RGB32);
    const int h = frame.height();
    // Rows the same in place at the top and bottom: fixed bars, or rows
    // that did not change at all. Plain rows the same in both belong to
    // the blank space, not to a bar.
    int top = 0;
    while (top < h && sameRow(last, frame, top)) ++top;
    if (top == h) return false;
    int bottom = h;
    while (bottom > top && sameRow(last, frame, bottom - 1)) --bottom;
    while (bottom < h && plainRow(frame, bottom)) ++bottom;
    for (int y = top; y < bottom; ++y)
        if (!plainRow(frame, y)) return false;
    // The last kept frame showed content there, and below it the same
    // plain space the frame shows now.
    bool content = false;
    for (int y = top; y < bottom && !content; ++y) content = !plainRow(last, y);
    return content && plainRow(last, bottom - 1) == plainRow(frame, bottom - 1);
}

bool ManualFrameKeeper::replaceWhenFilledIn(const QImage &frame, int travel, std::optional<std::vector<uint8_t>> &grid,
                                            PageMotionAnalyzer::TravelFrame &prepared, std::optional<QPoint> pointer) {
    if (travel < 0 || frame.size() != m_last.size()) return false;
    if (travel > 0 && (count() < 2 || !m_lastStep || *m_lastStep + travel > m_last.height() * 3 / 4)) return false;
    if (!PaintedFill::compare(m_last, frame, travel).onlyFillsIn()) return false;
    return takeLastPlace(frame, travel, grid, prepared, pointer);
}

bool ManualFrameKeeper::takeLastPlace(const QImage &frame, int travel, std::optional<std::vector<uint8_t>> &grid,
                                      PageMotionAnalyzer::TravelFrame &prepared, std::optional<QPoint> pointer) {
    if (travel < 0 || frame.size() != m_last.size()) return false;
    if (travel > 0 && (count() < 2 || !m_lastStep || *m_lastStep + travel > m_last.height() * 3 / 4)) return false;
    // Moved on, the frame no longer shows the last kept frame's top rows:
    // the frame before shows them instead, and must show them as drawn
    // (the same pixels) for none to be lost.
    if (travel > 0) {
        const PaintedFill::Count top = PaintedFill::compare(m_store.frame(count() - 2), m_last, *m_lastStep, travel);
        if (top.changed > 0 || top.filled > 0) return false;
    }
    m_store.truncate(count() - 1);
    m_store.add(frame);
    m_pointers.back() = pointer;
    m_last = frame;
    m_lastGrid = std::move(grid);
    m_lastTravel = std::move(prepared);
    m_lastBand = m_lastTravel.isNull() ? QRectF() : m_lastBand;
    if (m_lastStep) *m_lastStep += travel;
    return true;
}

bool ManualFrameKeeper::append(const QImage &frame, double now, std::optional<int> travel,
                               std::optional<std::vector<uint8_t>> grid, PageMotionAnalyzer::TravelFrame prepared,
                               std::optional<QPoint> pointer) {
    if (!m_budget.tryAdd(budgetFrame(frame, travel))) return false;
    m_store.add(frame);
    m_pointers.push_back(pointer);
    m_last = frame;
    m_lastGrid = std::move(grid);
    m_lastTravel = std::move(prepared);
    // A frame read over another band is read again on the next measurement.
    m_lastBand = m_lastTravel.isNull() ? QRectF() : m_lastBand;
    m_lastKeptAt = now;
    m_lastKeptByTravel = travel.has_value();
    m_lastStep = travel;
    return true;
}
