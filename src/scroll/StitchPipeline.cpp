#include "scroll/StitchPipeline.h"

#include "support/AppLog.h"
#include "scroll/AutoCapturePlan.h"
#include "scroll/MotionModelBuilder.h"
#include "scroll/PlainGap.h"

#include <QElapsedTimer>

#include <algorithm>
#include <set>

namespace StitchPipeline {

namespace {

void logStitchTime(const QElapsedTimer &clock) {
    logg(LogArea::capture, QString::asprintf("  stitch took %.0fms", clock.nsecsElapsed() / 1e6));
}

// Whether frame `seam` and the frame it was joined to (the last before it
// that added rows) meet over the page's blank space.
bool meetOverPlainRows(const FrameSource &frames, const StitchResult &stitched, int seam) {
    int reference = 0;
    for (const StitchSeamReport &report : stitched.seams)
        if (report.frameIndex < seam && report.contributed > 0) reference = report.frameIndex;
    if (seam >= frames.count()) return false;
    return PlainGap::between(frames.frame(reference), frames.frame(seam), stitched.headerHeight, stitched.footerHeight);
}

}  // namespace

ScrollOutcome<StitchResult> finishAuto(const std::vector<QImage> &frames, const std::vector<int> &commandedPerFrame,
                                       double deltaRatio, int frameHeightPx,
                                       const std::optional<PageMotionModel> &model, double scale,
                                       const ScrollStitcher::StitchLimits &limits,
                                       const std::vector<std::optional<int>> &knownTravels) {
    return finishAuto(ImageFrames(frames), commandedPerFrame, deltaRatio, frameHeightPx, model, scale, limits,
                      knownTravels);
}

ScrollOutcome<StitchResult> finishAuto(const FrameSource &frames, const std::vector<int> &commandedPerFrame,
                                       double deltaRatio, int frameHeightPx,
                                       const std::optional<PageMotionModel> &model, double scale,
                                       const ScrollStitcher::StitchLimits &limits,
                                       const std::vector<std::optional<int>> &knownTravels) {
    if (frames.empty())
        return ScrollCaptureError{QStringLiteral("No frames were captured. Try selecting a scrollable area.")};
    const auto overlaps = AutoCapturePlan::expectedOverlaps(commandedPerFrame, deltaRatio, frameHeightPx);
    QElapsedTimer clock;
    clock.start();
    auto result = ScrollStitcher::stitch(frames, overlaps, model, scale, limits, knownTravels);
    logStitchTime(clock);
    return result;
}

ScrollOutcome<StitchResult> finishManual(const std::vector<QImage> &frames, double scale,
                                         const ScrollStitcher::StitchLimits &limits,
                                         const std::vector<WheelRests::Rest> &rests) {
    return finishManual(ImageFrames(frames), scale, limits, rests);
}

ScrollOutcome<StitchResult> finishManual(const FrameSource &frames, double scale,
                                         const ScrollStitcher::StitchLimits &limits,
                                         const std::vector<WheelRests::Rest> &rests) {
    if (frames.empty())
        return ScrollCaptureError{QStringLiteral("No content was captured. Try scrolling while capturing.")};
    const auto model = MotionModelBuilder::buildManualMotionModel(frames);
    QElapsedTimer clock;
    clock.start();
    ScrollStitcher::StitchLimits manual = limits;
    manual.leaveOutBridgedFrames = true;
    manual.framesMayBeHalfPainted = true;
    auto result = ScrollStitcher::stitch(frames, {}, model, scale, manual);
    logStitchTime(clock);
    // A seam whose rows fit more than one travel, where the wheel's clicks
    // between the rests around it tell the travel: placed there instead of
    // at the likeliest fit.
    // Where nothing tells it and the two frames meet over blank space, their
    // plain rows fit every travel from the one that lays only plain rows
    // over plain rows on: a cut at the likeliest fit may drop rows of
    // content, so the frame follows the one before whole instead.
    if (result.ok()) {
        for (const StitchSeamReport &report : result.value().seams) {
            if (report.seam.decision != SeamDecision::ambiguous) continue;
            const size_t at = size_t(report.frameIndex);
            if (const auto travel = WheelRests::travelAcross(rests, result.value(), report.frameIndex)) {
                logg(LogArea::capture, QStringLiteral("  the rows of frame %1 fit more than one travel; the wheel's "
                                                      "clicks between the rests around it give %2px")
                                           .arg(report.frameIndex)
                                           .arg(*travel));
                manual.overGaps.resize(std::max(manual.overGaps.size(), at + 1));
                manual.overGaps[at] = travel;
            } else if (meetOverPlainRows(frames, result.value(), report.frameIndex)) {
                manual.wholeOverBlank.resize(std::max(manual.wholeOverBlank.size(), at + 1));
                manual.wholeOverBlank[at] = true;
            }
        }
        // A seam the rows placed on little evidence where the clicks between
        // the rests around it give another travel: a chance likeness of a
        // few rows (the page jumped further, and plain rows with a mark or
        // two fit) would otherwise lose or repeat rows without a word.
        for (const WheelRests::Outvoted &seam : WheelRests::outvoted(rests, result.value())) {
            logg(LogArea::capture, QStringLiteral("  the rows place frame %1 %2px on, on little evidence (support "
                                                  "%3); the wheel's clicks between the rests around it give %4px")
                                       .arg(seam.seam)
                                       .arg(seam.rowsTravel)
                                       .arg(seam.support, 0, 'f', 0)
                                       .arg(seam.travel));
            const size_t at = size_t(seam.seam);
            manual.overGaps.resize(std::max(manual.overGaps.size(), at + 1));
            manual.overGaps[at] = seam.travel;
            manual.rowsOutvoted.resize(std::max(manual.rowsOutvoted.size(), at + 1));
            manual.rowsOutvoted[at] = true;
        }
        if (!manual.overGaps.empty() || !manual.wholeOverBlank.empty()) {
            clock.restart();
            result = ScrollStitcher::stitch(frames, {}, model, scale, manual);
            logStitchTime(clock);
        }
    }
    // A seam the rows, the grid or the measured travel placed, though not
    // for certain, leaves an image worth having, told with a notice (by the
    // caller). At a seam nothing placed (the page jumped further than a
    // frame between two paints) the rows in between were never seen: the
    // image ends at the frame before it, and the caller tells so. Frames
    // after the gap can't be joined to the rest without guessing, unless the
    // wheel's clicks between the rests around it tell how far the page went:
    // the frames are stitched again with the frame placed there (once per
    // seam; a travel the rows contradict leaves it unplaced). Where the two
    // frames meet over the page's blank space, nothing is lost by going on:
    // the frame stays kept whole after the one before, and only the blank's
    // height is in doubt (counted, for the caller to tell).
    std::set<int> plainGaps;
    const auto firstUnplaced = [&plainGaps](const StitchResult &r) {
        const auto seam = std::find_if(r.seams.begin(), r.seams.end(), [&](const StitchSeamReport &s) {
            return s.seam.decision == SeamDecision::keptWhole && !plainGaps.count(s.frameIndex);
        });
        return seam == r.seams.end() ? -1 : seam->frameIndex;
    };
    for (int end = result.ok() ? firstUnplaced(result.value()) : -1; end > 0;
         end = result.ok() ? firstUnplaced(result.value()) : -1) {
        const bool tried = size_t(end) < manual.overGaps.size() && manual.overGaps[size_t(end)];
        if (const auto travel = tried ? std::nullopt : WheelRests::travelAcross(rests, result.value(), end)) {
            logg(LogArea::capture, QStringLiteral("  nothing in the rows places frame %1; the wheel's clicks between "
                                                  "the rests around it give %2px")
                                       .arg(end)
                                       .arg(*travel));
            manual.overGaps.resize(std::max(manual.overGaps.size(), size_t(end) + 1));
            manual.overGaps[size_t(end)] = travel;
            clock.restart();
            result = ScrollStitcher::stitch(frames, {}, model, scale, manual);
            logStitchTime(clock);
            continue;
        }
        if (meetOverPlainRows(frames, result.value(), end)) {
            logg(LogArea::capture, QStringLiteral("  nothing places frame %1, which meets the frame before over the "
                                                  "page's blank space: kept whole after it, the blank's height not "
                                                  "measured")
                                       .arg(end));
            plainGaps.insert(end);
            continue;
        }
        logg(LogArea::capture, QStringLiteral("  nothing places frame %1: the image ends at frame %2, %3 frame(s) "
                                              "left out")
                                   .arg(end)
                                   .arg(end - 1)
                                   .arg(frames.count() - end));
        clock.restart();
        result = ScrollStitcher::stitch(FramePrefix(frames, end), {}, model, scale, manual);
        logStitchTime(clock);
        if (result.ok()) result.value().framesLeftOut = frames.count() - end;
    }
    // Every seam still uncertain where the frames meet over blank space.
    if (result.ok())
        for (const StitchSeamReport &report : result.value().seams)
            if (!report.seam.isCertain() &&
                (plainGaps.count(report.frameIndex) || meetOverPlainRows(frames, result.value(), report.frameIndex)))
                ++result.value().plainGapsUnmeasured;
    return result;
}

std::vector<std::optional<int>> exactTravels(const StitchResult &result, const FrameSource &frames) {
    std::vector<std::optional<int>> travels(size_t(frames.count()));
    // Whether the frame before the seam added rows, so the seam was matched
    // against it and not against an older one.
    bool previousAdded = true;
    for (const StitchSeamReport &report : result.seams) {
        const size_t i = size_t(report.frameIndex);
        const bool added = report.contributed > 0;
        if (previousAdded && added && report.seam.decision == SeamDecision::pixelMatch && i < travels.size()) {
            const int travel = frames.size(int(i)).height() - result.footerHeight - report.cropY;
            if (travel > 0) travels[i] = travel;
        }
        previousAdded = added;
    }
    return travels;
}

}  // namespace StitchPipeline
