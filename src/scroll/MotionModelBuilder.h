#pragma once

#include "scroll/FrameSource.h"
#include "scroll/PageMotionModel.h"

#include <QImage>

#include <optional>
#include <vector>

// Chooses which frames to analyse for a page-motion model and runs the
// analysis. Log lines go to the `capture` area.
namespace MotionModelBuilder {

// Automatic capture: three consecutive frames scrolled by `commanded` pixels
// each. None unless exactly three frames are given or the analysis fails.
std::optional<PageMotionModel> buildMotionModel(const std::vector<QImage> &triple, int commanded);

// Manual capture: the kept frames in capture order (at most the first 80 are
// analysed). Prefers a triple of frames with steady travel, then the best
// pair; none when neither gives a model with enough moving content.
std::optional<PageMotionModel> buildManualMotionModel(const std::vector<QImage> &frames);
// The same over frames read one at a time: the frames are measured in turn
// and only those of the chosen triples and pairs are read again.
std::optional<PageMotionModel> buildManualMotionModel(const FrameSource &frames);

}  // namespace MotionModelBuilder
