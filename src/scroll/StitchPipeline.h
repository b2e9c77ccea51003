#pragma once

#include "scroll/PageMotionModel.h"
#include "scroll/ScrollOutcome.h"
#include "scroll/ScrollStitcher.h"
#include "scroll/WheelRests.h"
#include "scroll/StitchResult.h"

#include <QImage>

#include <optional>
#include <vector>

// The end of a Scroll Snip: from kept frames to the stitched image or the
// message for the user. Runs on the capture's background thread.
namespace StitchPipeline {

// Automatic capture: the seams expect the commanded travel (scaled by the
// model's delta ratio) and take the travels the capture established itself;
// the caller decides what uncertain seams mean for the user.
ScrollOutcome<StitchResult> finishAuto(const std::vector<QImage> &frames, const std::vector<int> &commandedPerFrame,
                                       double deltaRatio, int frameHeightPx,
                                       const std::optional<PageMotionModel> &model, double scale,
                                       const ScrollStitcher::StitchLimits &limits = {},
                                       const std::vector<std::optional<int>> &knownTravels = {});
// The same over frames read one at a time (an automatic capture's kept frames).
ScrollOutcome<StitchResult> finishAuto(const FrameSource &frames, const std::vector<int> &commandedPerFrame,
                                       double deltaRatio, int frameHeightPx,
                                       const std::optional<PageMotionModel> &model, double scale,
                                       const ScrollStitcher::StitchLimits &limits = {},
                                       const std::vector<std::optional<int>> &knownTravels = {});

// Manual capture: no commanded distances; the model comes from the frames; a
// frame the rows can't place is left out where the next ones bridge it; at a
// seam nothing placed the image ends, the frames from there on counted in
// `framesLeftOut` (one placed, but not for certain, counts in
// `uncertainSeams`), both for the caller to tell. Unless `rests` (where the
// page came to rest between the user's flicks of the wheel) give the travel
// over it: the frame is placed there and the rows no frame showed are left
// plain, counted in `unseenRows`.
ScrollOutcome<StitchResult> finishManual(const std::vector<QImage> &frames, double scale,
                                         const ScrollStitcher::StitchLimits &limits = {},
                                         const std::vector<WheelRests::Rest> &rests = {});
// The same over frames read one at a time (a manual capture's kept frames).
ScrollOutcome<StitchResult> finishManual(const FrameSource &frames, double scale,
                                         const ScrollStitcher::StitchLimits &limits = {},
                                         const std::vector<WheelRests::Rest> &rests = {});

// The travel from frame i − 1 to frame i where the stitch placed frame i by
// its exact rows right below frame i − 1 (index i; none elsewhere and for
// frame 0): what a capture without travels of its own knows for certain.
std::vector<std::optional<int>> exactTravels(const StitchResult &result, const FrameSource &frames);

}  // namespace StitchPipeline
