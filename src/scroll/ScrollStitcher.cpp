#include "scroll/ScrollStitcher.h"

#include "support/AppLog.h"
#include "scroll/FrameComparison.h"
#include "scroll/PinnedContent.h"
#include "scroll/PlainGap.h"
#include "scroll/PointerHover.h"
#include "scroll/SeamChooser.h"
#include "scroll/StitchCanvas.h"
#include "scroll/StitchPointerReach.h"
#include "scroll/UnpaintedRows.h"
#include "scroll/WheelGapSeam.h"
#include "scroll/WheelTravel.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace ScrollStitcher {

namespace {

QString seamSuffix(SeamDecision d) {
    switch (d) {
        case SeamDecision::pixelMatch:
            return {};
        case SeamDecision::measuredGeometry:
            return QStringLiteral(" — no pixel match, cut at the page's measured travel");
        case SeamDecision::keptWhole:
            return QStringLiteral(" — NOT CONFIDENT, keeping whole frame (risk: duplicated content)");
        case SeamDecision::ambiguous:
            return QStringLiteral(
                " — NOT CONFIDENT, the rows fit more than one travel (risk: repeated or missing rows)");
    }
    return {};
}

}  // namespace

Seam bestSeam(const SeamFrame &previous, const SeamFrame &current, int header, int footer,
              std::optional<int> expectedOverlap, bool isFinal) {
    return SeamChooser::choose(previous, current, header, footer, expectedOverlap, isFinal).seam;
}

namespace {

// The fixed bands: the rows identical in every frame at the same place. The
// model's bands (or a coarse estimate) only say whether a bar reaches further
// over rows with a small changing part.
void measureBands(const FrameSource &frames, const QImage &first, const std::optional<PageMotionModel> &model,
                  double scale, StitchResult &result) {
    const int headerEstimate = model ? model->headerHeight : StickyBands::estimatedHeight(frames, StickyEdge::top);
    const int footerEstimate = model ? model->footerHeight : StickyBands::estimatedHeight(frames, StickyEdge::bottom);
    const StickyBands::Edges bands = StickyBands::measureEdges(frames, headerEstimate, footerEstimate);
    result.headerHeight = bands.top;
    result.footerHeight = bands.bottom;
    result.footerIsScrollbar = StickyBands::isHorizontalScrollbar(first, bands.bottom, scale);
    result.bandsMeasured = model.has_value();
    const QSize f0 = frames.size(0);
    logg(LogArea::capture,
         QStringLiteral("stitch %1 frames of %2×%3px, sticky header %4px, sticky footer %5px%6")
                 .arg(frames.count())
                 .arg(f0.width())
                 .arg(f0.height())
                 .arg(result.headerHeight)
                 .arg(result.footerHeight)
                 .arg(model ? QStringLiteral(" (measured)") : QStringLiteral(" (estimated)")) +
             (result.footerIsScrollbar ? QStringLiteral(", a horizontal scrollbar: left out") : QString()));
    if (!model) return;
    if (!model->floatingRegions.empty()) {
        QStringList rects;
        for (const QRect &r : model->floatingRegions) rects << logDescription(QRectF(r));
        logg(LogArea::capture,
             QStringLiteral("  %1 floating pinned region(s) — not yet composited, they will repeat: %2")
                 .arg(model->floatingRegions.size())
                 .arg(rects.join(QLatin1Char(' '))));
    }
    if (model->leftInset > 0 || model->rightInset > 0) {
        logg(LogArea::capture,
             QStringLiteral("  fixed sidebar (left %1px, right %2px) — not yet composited, it will repeat")
                 .arg(model->leftInset)
                 .arg(model->rightInset));
    }
}

// Where other frames of this capture are exact copies of the page, a seam the
// rows could not place, cut where its rows differ, is no certain seam either:
// something on the page changed between those two frames.
void distrustContradictedSeams(const std::vector<size_t> &contradicted, StitchResult &result) {
    for (size_t k : contradicted) {
        Seam &seam = result.seams[k].seam;
        if (!seam.isCertain()) continue;
        seam.decision = SeamDecision::ambiguous;
        logg(LogArea::capture,
             QStringLiteral("  seam %1: its rows differ where the other frames match exactly — NOT CONFIDENT")
                 .arg(result.seams[k].frameIndex));
    }
}

void logSeamSummary(const StitchResult &result) {
    int noMatch = 0, measuredCuts = 0;
    for (const StitchSeamReport &s : result.seams) {
        if (s.seam.decision == SeamDecision::pixelMatch) continue;
        ++noMatch;
        if (s.seam.decision == SeamDecision::measuredGeometry) ++measuredCuts;
    }
    if (noMatch == 0) return;
    QString line = QStringLiteral("  %1/%2 seams had no pixel match — %3 cut on measured geometry")
                       .arg(noMatch)
                       .arg(result.seams.size())
                       .arg(measuredCuts);
    if (noMatch - measuredCuts > 0)
        line += QStringLiteral(
                    ", %1 kept whole or cut at one of several fitting travels (expect duplicated or missing bands)")
                    .arg(noMatch - measuredCuts);
    logg(LogArea::capture, line);
}

// The most rows a bar's shadow or soft edge reaches over the page, points.
constexpr double kFringePoints = 12.0;

// The rows just above `olderEnd` in `older` that show the page rows just
// above `newerEnd` in `newer` differently across most of the width (at most
// `limit`): a shade laid over the whole row, not a small element on it (a
// floating button differs in its own columns only).
int fringeRows(const QImage &older, int olderEnd, const QImage &newer, int newerEnd, int limit) {
    if (older.depth() != 32 || newer.depth() != 32) return 0;
    const int width = std::min(older.width(), newer.width());
    int rows = 0;
    while (rows < limit && olderEnd - 1 - rows >= 0 && newerEnd - 1 - rows >= 0 &&
           olderEnd - 1 - rows < older.height() && newerEnd - 1 - rows < newer.height() &&
           2 * StickyBands::equalPixels(older, olderEnd - 1 - rows, newer, newerEnd - 1 - rows) < width)
        ++rows;
    return rows;
}

// The first of the (at most two) frames after frame `i` that joins
// `reference` by exact rows with rows of its own to add; 0 when none does.
int bridgingFrame(const FrameSource &frames, int i, const SeamFrame &reference, int header, int footer, int stuckLimit,
                  bool halfPainted) {
    constexpr int kLookAhead = 2;
    for (int j = i + 1; j < frames.count() && j <= i + kLookAhead; ++j) {
        const QImage frame = frames.frame(j);
        if (frame.isNull()) return 0;
        const SeamFrame next = SeamFrame::prepare(frame);
        const int seamHeader = std::max(header, StickyBands::stuckTopRows(reference.image(), frame, stuckLimit));
        const SeamChooser::Choice c = SeamChooser::choose(reference, next, seamHeader, footer, std::nullopt,
                                                          j == frames.count() - 1, 0, halfPainted);
        if (c.byRows && c.seam.decision == SeamDecision::pixelMatch && !c.contradicted && c.travel.value_or(0) > 0)
            return j;
    }
    return 0;
}

// Around the pointer, where it lay at the same place in frames `a` and `b`.
QRect hoverArea(const std::vector<std::optional<QPoint>> &pointers, int a, int b, double scale) {
    if (a < 0 || size_t(b) >= pointers.size() || !pointers[size_t(a)] || pointers[size_t(a)] != pointers[size_t(b)])
        return {};
    const int reach = int(std::lround(PointerHover::kReachPoints * scale));
    return QRect(*pointers[size_t(b)] - QPoint(reach, reach), QSize(2 * reach + 1, 2 * reach + 1));
}

// The pointer in frame `f`, where it lay over the frame.
std::optional<QPoint> pointerIn(const std::vector<std::optional<QPoint>> &pointers, int f, QSize frame) {
    if (f < 0 || size_t(f) >= pointers.size() || !pointers[size_t(f)] ||
        !QRect(QPoint(0, 0), frame).contains(*pointers[size_t(f)]))
        return std::nullopt;
    return pointers[size_t(f)];
}

ScrollCaptureError canvasError(StitchCanvas::Added added, int width, qint64 rows) {
    logg(LogArea::capture, QStringLiteral("stitch: could not allocate %1×%2px canvas").arg(width).arg(rows));
    if (added == StitchCanvas::Added::tooLarge)
        return ScrollCaptureError{
            QStringLiteral("The Scroll Snip is too large to assemble. Try capturing a shorter stretch of the page.")};
    return ScrollCaptureError{QStringLiteral("There isn't enough memory to assemble the Scroll Snip.")};
}

}  // namespace

ScrollOutcome<StitchResult> stitch(const std::vector<QImage> &frames,
                                   const std::vector<std::optional<int>> &expectedOverlaps,
                                   const std::optional<PageMotionModel> &model, double scale,
                                   const StitchLimits &limits, const std::vector<std::optional<int>> &knownTravels) {
    return stitch(ImageFrames(frames), expectedOverlaps, model, scale, limits, knownTravels);
}

// Frames are read in order, one seam at a time: only the frame matched
// against and the newer one are held, and the rows each adds go into the
// canvas as soon as its seam is placed.
ScrollOutcome<StitchResult> stitch(const FrameSource &frames, const std::vector<std::optional<int>> &expectedOverlaps,
                                   const std::optional<PageMotionModel> &model, double scale,
                                   const StitchLimits &limits, const std::vector<std::optional<int>> &knownTravels) {
    if (frames.empty())
        return ScrollCaptureError{QStringLiteral("No frames were captured. Try selecting a scrollable area.")};
    const ScrollCaptureError unreadable{
        QStringLiteral("A captured frame couldn't be read. Try the Scroll Snip again.")};
    const int n = frames.count();
    for (int i = 0; i < n; ++i) {
        if (frames.size(i).isEmpty()) return unreadable;
        // The frames of one capture share its rectangle. One of another width
        // would leave a band of nothing beside it, or crop every other frame.
        if (frames.size(i).width() != frames.size(0).width())
            return ScrollCaptureError{QStringLiteral(
                "The captured frames differ in size, so they can't be joined. Try the Scroll Snip again.")};
    }
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0;
    const QImage f0 = frames.frame(0);
    if (f0.isNull()) return unreadable;

    StitchResult result;
    if (n == 1) {
        result.image = f0;
        result.image.setDevicePixelRatio(scale);
        return result;
    }
    measureBands(frames, f0, model, scale, result);
    const int header = result.headerHeight, footer = result.footerHeight;

    StitchCanvas canvas(f0.width(), limits.maxOutputBytes);
    if (const auto added = canvas.append(f0, 0, std::max(0, f0.height() - footer)); added != StitchCanvas::Added::ok)
        return canvasError(added, f0.width(), f0.height());
    // The frame the next one is matched against: the last that added rows.
    SeamFrame reference = SeamFrame::prepare(f0);
    int referenceIndex = 0;
    int referenceRows = std::max(0, f0.height() - footer);  // the canvas's last rows, from the reference
    bool anyExactFrames = false;
    std::vector<size_t> contradicted;  // seams the rows contradict, by index in result.seams
    const int stuckLimit = StickyBands::cap(frames);
    const int addressBand = int(std::lround((PointerHover::kEdgeBandPoints + PointerHover::kEdgePoints) * scale));
    UnpaintedRows::PointerTraces pointerTraces(int(std::lround(PointerHover::kReachPoints * scale)), addressBand);
    pointerTraces.place(0, f0.height() - footer, pointerIn(limits.pointers, 0, f0.size()));
    for (int i = 1; i < n; ++i) {
        const QImage frame = frames.frame(i);
        if (frame.isNull()) return unreadable;
        const bool isFinal = i == n - 1;
        // A frame wholly of one colour between its bars (grabbed while the
        // page passed blank space taller than the area) shows nothing the
        // frames on either side don't: its rows fit every travel. Left out,
        // so the next frame is joined to the last one with content (and the
        // rests the wheel's clicks tie to content frames place it).
        if (limits.leaveOutBridgedFrames && !isFinal && PlainGap::whollyPlain(frame, header, footer)) {
            logg(LogArea::capture, QStringLiteral("  frame %1: wholly one colour — left out").arg(i));
            continue;
        }
        SeamFrame current = SeamFrame::prepare(frame);
        const std::optional<int> expected =
            size_t(i) < expectedOverlaps.size() ? expectedOverlaps[size_t(i)] : std::nullopt;
        // A known travel is from the frame just before; it says nothing about
        // an older reference.
        const int known =
            size_t(i) < knownTravels.size() && referenceIndex == i - 1 ? knownTravels[size_t(i)].value_or(0) : 0;
        // An element that sticks to the top once scrolled to (a table's
        // heading) shows the same rows at the top of both frames while the
        // rows below move: for this seam it is a fixed header, left out of
        // the comparison; the rows appended start below it anyway.
        int seamHeader = std::max(header, StickyBands::stuckTopRows(reference.image(), frame, stuckLimit));
        // The frame it stuck in: the rows it covers differ from the older
        // frame at the travel the capture saw, every row below agrees.
        if (known > 0)
            seamHeader =
                std::max(seamHeader, WheelTravel::newlyStuckRows(reference.rows(), current.rows(), known, stuckLimit));
        const SeamChooser::Choice choice = SeamChooser::choose(reference, current, seamHeader, footer, expected,
                                                               isFinal, known, limits.framesMayBeHalfPainted);
        if (limits.leaveOutBridgedFrames && (!choice.seam.isCertain() || choice.contradicted)) {
            if (const int bridge =
                    bridgingFrame(frames, i, reference, header, footer, stuckLimit, limits.framesMayBeHalfPainted);
                bridge > i) {
                logg(LogArea::capture, QStringLiteral("  seam %1: not placed by its rows; frame %2 joins frame %3 by "
                                                      "exact rows — frame(s) %1–%4 left out")
                                           .arg(i)
                                           .arg(bridge)
                                           .arg(referenceIndex)
                                           .arg(bridge - 1));
                i = bridge - 1;
                continue;
            }
        }
        Seam seam = choice.seam;
        // Nothing in the rows placed it for certain, but the wheel's clicks
        // tell how far the page went (the browser jumped a frame or further,
        // and a chance likeness of the rows fits elsewhere).
        // So too where the rows placed it on little evidence at a travel the
        // clicks between the rests around it outvote.
        const bool outvoted = size_t(i) < limits.rowsOutvoted.size() && limits.rowsOutvoted[size_t(i)];
        std::optional<WheelGapSeam::Placed> overGap;
        if ((!seam.isCertain() || outvoted) && size_t(i) < limits.overGaps.size() && limits.overGaps[size_t(i)]) {
            const int travel = *limits.overGaps[size_t(i)];
            overGap = WheelGapSeam::place(reference.image(), frame, travel, header, footer);
            if (overGap) {
                seam = overGap->seam;
                logg(LogArea::capture,
                     QStringLiteral("  seam %1: not placed by its rows; the wheel's clicks place it %2px on — %3 "
                                    "row(s) no frame showed are left plain")
                         .arg(i)
                         .arg(travel)
                         .arg(overGap->unseen));
            } else {
                logg(LogArea::capture,
                     QStringLiteral("  seam %1: the wheel's clicks give %2px, which the rows contradict — not used")
                         .arg(i)
                         .arg(travel));
                // Neither the rows' few cells nor the clicks can be trusted.
                if (outvoted) seam.decision = SeamDecision::ambiguous;
            }
        }
        if (!seam.isCertain() && !overGap && size_t(i) < limits.wholeOverBlank.size() &&
            limits.wholeOverBlank[size_t(i)]) {
            seam = Seam{0, header, seam.score, SeamDecision::keptWhole};
            logg(LogArea::capture,
                 QStringLiteral("  seam %1: it meets frame %2 over blank space nothing measured — kept whole after it")
                     .arg(i)
                     .arg(referenceIndex));
        }
        anyExactFrames = anyExactFrames || choice.exactFrames;
        if (choice.contradicted && seam.isCertain() && !overGap) contradicted.push_back(result.seams.size());
        const int frameHeight = frame.height();
        const int cropY = std::clamp(seam.cropTop, 0, frameHeight);
        const int height = frameHeight - cropY - (isFinal && !result.footerIsScrollbar ? 0 : footer);
        logg(LogArea::capture, QString::asprintf("  seam %d: overlap %dpx, score %.2f", i, seam.overlap, seam.score) +
                                   seamSuffix(seam.decision) +
                                   QStringLiteral(", contributing %1px").arg(std::max(0, height)));
        StitchSeamReport report{i, seam, cropY, 0, -1};
        if (choice.byRows && !overGap) report.rowSupport = choice.support;
        // Rows the reference showed half painted that this frame shows
        // drawn: where its rows placed the seam, and where the grid or the
        // page's measured travel did (the rows could not, often because one
        // of the two frames is half painted itself). Row by row, only where
        // every pixel that differs was a plain tile in the reference. A cut
        // the grid placed in such frames is certain only where the cells
        // both frames show drawn agree with it; the cells it differs in may
        // be the reference's tiles not drawn yet, which is what is filled
        // (the seam may still be distrusted later, and then told). Where the
        // rows agreed everywhere else, only a link address at the
        // reference's bottom beside tiles it had not drawn goes.
        const bool mayDrawOlder = choice.drawsOlder || !choice.byRows;
        if (limits.framesMayBeHalfPainted && seam.isCertain() && choice.travel && !overGap) {
            UndrawnRows rows{referenceIndex, 0, 0};
            const int filled =
                UnpaintedRows::fill(canvas, reference, referenceRows, footer, current, seam.cropTop - seam.overlap,
                                    cropY, *choice.travel, int(std::ceil(kFringePoints * scale)),
                                    UnpaintedRows::AddressBand{addressBand, !mayDrawOlder}, rows, result.undrawn);
            if (filled > 0) {
                result.undrawn.push_back(rows);
                logg(LogArea::capture,
                     QStringLiteral("    %1 overlap row(s) drawn only in frame %2 replace the same rows of frame %3")
                         .arg(filled)
                         .arg(i)
                         .arg(referenceIndex));
            }
        }
        // Rows the canvas has from a frame before the reference that every
        // frame since showed undrawn as well (the reference may show them
        // drawn by now, but added none of them).
        if (limits.framesMayBeHalfPainted && seam.isCertain() && choice.travel && !overGap) {
            const qint64 currentTop = canvas.height() - (reference.image().height() - footer - *choice.travel);
            const auto pointer = pointerIn(limits.pointers, i, frame.size());
            const int top = seam.cropTop - seam.overlap;
            const UnpaintedRows::NewerFrame newer{
                frame,
                reference.image(),
                currentTop,
                top > 0 ? top + int(std::ceil(kFringePoints * scale)) : 0,
                std::min(cropY, frameHeight - footer - addressBand),
                pointer ? std::optional<qint64>(currentTop + pointer->y()) : std::nullopt};
            UndrawnRows older{referenceIndex, 0, 0};
            if (const int filled =
                    UnpaintedRows::fillOlder(canvas, referenceRows, newer, pointerTraces, scale, older)) {
                result.undrawn.push_back(older);
                logg(LogArea::capture,
                     QStringLiteral("    %1 row(s) of older frames, undrawn up to frame %2, drawn in frame %3")
                         .arg(filled)
                         .arg(referenceIndex)
                         .arg(i));
            }
        }
        // Rows placed by exact pixels are all kept, however few. A sliver
        // placed otherwise (8 rows or fewer) is more likely a seam a few rows
        // off than new content, and is left out; the next frame is then
        // matched against the last frame that added rows, so none are lost.
        const bool exactCut = choice.byRows && seam.decision == SeamDecision::pixelMatch;
        if (exactCut ? height > 0 : height >= 9) {
            if (overGap && overGap->unconfirmed) ++result.seamsOverGaps;
            if (overGap && overGap->unseen > 0) {
                const QImage unseen = WheelGapSeam::unseenRows(
                    reference.image(), reference.image().height() - footer - 1, frame, cropY, overGap->unseen);
                if (const auto added =
                        unseen.isNull() ? StitchCanvas::Added::noMemory : canvas.append(unseen, 0, overGap->unseen);
                    added != StitchCanvas::Added::ok)
                    return canvasError(added, f0.width(), canvas.height() + overGap->unseen);
                report.unseenRows = overGap->unseen;
                result.unseenRows += overGap->unseen;
            }
            const qint64 outputY = canvas.height();
            // Where the rows placed the seam exactly, the older frame's last
            // rows that differ from the same page rows in the newer frame
            // across most of their width are a fixed bar's shadow or
            // antialiased edge over the passing page: they come from the
            // newer frame, which shows those rows clear of its bars.
            const int fringeLimit =
                std::min({referenceRows, cropY - seamHeader, int(std::ceil(kFringePoints * scale))});
            // So too where an automatic capture's own travel placed it (a
            // step too long for the rows to place it: little overlap left
            // under a bar's shade): its frames are settled, so the same rows
            // of the newer frame are known.
            const bool travelCut = !limits.framesMayBeHalfPainted && seam.isCertain() && choice.travel.has_value();
            const int redrawn =
                exactCut || travelCut
                    ? fringeRows(reference.image(), reference.image().height() - footer, frame, cropY, fringeLimit)
                    : 0;
            canvas.dropLast(redrawn);
            if (const auto added = canvas.append(frame, cropY - redrawn, height + redrawn);
                added != StitchCanvas::Added::ok)
                return canvasError(added, f0.width(), outputY + height);
            // The step's travel is exact where the rows placed this seam
            // against the frame just before: content that stayed put over it
            // repeats in the image. Content the pointer rule may still take
            // out is only listed, and the next steps are checked too.
            const bool pinnedKnown = result.pinnedRepeats && result.pinnedUnderPointer.empty();
            if (!pinnedKnown && seam.decision == SeamDecision::pixelMatch && referenceIndex == i - 1) {
                const int travel = frameHeight - footer - cropY;
                const int top = seamHeader > 0 ? seamHeader + PinnedContent::kFringeRows : 0;
                const int bottom = frameHeight - (footer > 0 ? footer + PinnedContent::kFringeRows : 0);
                const PinnedContent::Unfixed unfixed{limits.framesMayBeHalfPainted,
                                                     hoverArea(limits.pointers, i - 1, i, scale)};
                const StitchPointerReach pointerReach(limits.pointers, i - 1, i, frame.size(), footer, scale);
                std::vector<QPoint> where;
                auto stayedPut = [&](int from) {
                    where.clear();
                    return PinnedContent::pinnedPixels(reference.image(), frame, travel, from, bottom, unfixed,
                                                       pointerReach.any() ? &where : nullptr) >=
                           PinnedContent::kMinPixels;
                };
                bool repeats = travel > 0 && stayedPut(top);
                // Or an element stuck to the top in this step, covering all
                // that differs: shown once from here on.
                if (repeats) {
                    const int newly = WheelTravel::newlyStuckRows(reference.rows(), current.rows(), travel, stuckLimit);
                    repeats = newly <= seamHeader || stayedPut(newly + PinnedContent::kFringeRows);
                }
                if (repeats) {
                    result.pinnedRepeats = true;
                    if (pointerReach.takesOut(where, result.pinnedUnderPointer)) {
                        StayedPutSpot spot{i - 1, i, std::move(where), {}};
                        const QImage seen = FrameComparison::normalized(frame);
                        spot.colours.reserve(spot.at.size());
                        for (const QPoint &p : spot.at)
                            spot.colours.push_back(reinterpret_cast<const QRgb *>(seen.constScanLine(p.y()))[p.x()]);
                        result.pinnedUnderPointer.push_back(std::move(spot));
                    } else {
                        result.pinnedUnderPointer.clear();
                    }
                }
            }
            report.contributed = height;
            report.outputY = int(std::min<qint64>(outputY, std::numeric_limits<int>::max()));
            pointerTraces.place(outputY - cropY, frameHeight - footer, pointerIn(limits.pointers, i, frame.size()));
            reference = std::move(current);
            referenceIndex = i;
            referenceRows = height + redrawn;
        }
        result.seams.push_back(report);
    }
    if (anyExactFrames) distrustContradictedSeams(contradicted, result);
    logSeamSummary(result);
    result.uncertainSeams = int(std::count_if(result.seams.begin(), result.seams.end(),
                                              [](const StitchSeamReport &s) { return !s.seam.isCertain(); }));
    result.image = canvas.take(scale);
    if (result.image.isNull()) return canvasError(StitchCanvas::Added::noMemory, f0.width(), canvas.height());
    return result;
}

QString pixelDescription(const QImage &image) {
    if (image.isNull()) return QStringLiteral("?");
    return QStringLiteral("%1×%2px").arg(image.width()).arg(image.height());
}

}  // namespace ScrollStitcher
