#pragma once

#include "scroll/PageMotionModel.h"

#include <QImage>

#include <optional>
#include <vector>

// The arithmetic of automatic capture: scroll steps, expected overlaps and
// the motion-model fits over the kept frames.
namespace AutoCapturePlan {

// Scroll steps in points for a selection `regionHeight` points high.
struct Steps {
    int step = 0;       // the probe and the first steps: max(120, 0.25 h)
    int bigStep = 0;    // once the page's motion is known: max(160, 0.7 h)
    int stepLimit = 0;  // a re-planned step is only taken below this: 0.7 h
};
Steps initialSteps(double regionHeight);

// The step after a model was fitted: enough to move the usable band (between
// header and footer) by 85 % of its height, or the big step.
int replannedStep(const Steps &steps, const PageMotionModel &model, int frameHeightPx, double deltaRatio, double scale);

// For each frame, the rows it should overlap the previous frame if the page
// travelled `commanded × deltaRatio`; none for the first frame, for nothing
// commanded, and for a travel of a whole frame or more.
std::vector<std::optional<int>> expectedOverlaps(const std::vector<int> &commandedPerFrame, double deltaRatio,
                                                 int frameHeightPx);

// The model fits a run makes over its kept frames: after each kept frame
// from the fourth on, when the last two commanded distances are equal and
// positive, the last three frames are analysed; at most three attempts, the
// first model found settles it.
struct Fit {
    std::optional<PageMotionModel> model;
    double deltaRatio = 1.0;  // page travel per commanded pixel
    int attempts = 0;
};
Fit fitModel(const std::vector<QImage> &frames, const std::vector<int> &commandedPerFrame);

}  // namespace AutoCapturePlan
