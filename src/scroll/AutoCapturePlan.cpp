/*
 * Works out how far automatic capture scrolls and how much successive frames should overlap.
 * initialSteps() starts from the selection's height alone; fitModel() then measures how far the
 * page really moves per commanded pixel, the ratio that replannedStep() and expectedOverlaps()
 * calculate with.
 */
#include "scroll/AutoCapturePlan.h"

#include "support/AppLog.h"
#include "scroll/MotionModelBuilder.h"
#include "support/Numeric.h"

#include <algorithm>
#include <cmath>

namespace AutoCapturePlan {

Steps initialSteps(double regionHeight) {
    Steps s;
    s.step = std::max(120, truncToIntClamped(0.25 * regionHeight));
    s.bigStep = std::max(160, truncToIntClamped(0.7 * regionHeight));
    // Has no minimum, unlike the steps. At 200 points the limit is 140, below the 160 a re-planned
    // step has at least, so bigStep is used.
    s.stepLimit = truncToIntClamped(0.7 * regionHeight);
    return s;
}

int replannedStep(const Steps &steps, const PageMotionModel &model, int frameHeightPx, double deltaRatio,
                  double scale) {
    const int band = frameHeightPx - model.headerHeight - model.footerHeight;
    // Written as a negation so that a NaN ratio also ends here, before the division.
    if (band <= 64 || !(deltaRatio > 0.05)) return steps.bigStep;
    // A band of 1000 px at ratio 1 and scale 2 gives 850 px, so 425 points.
    const int s = std::max(160, truncToIntClamped(band * 0.85 / deltaRatio / std::max(1.0, scale)));
    return s < steps.stepLimit ? s : steps.bigStep;
}

std::vector<std::optional<int>> expectedOverlaps(const std::vector<int> &commandedPerFrame, double deltaRatio,
                                                 int frameHeightPx) {
    std::vector<std::optional<int>> out;
    out.reserve(commandedPerFrame.size());
    for (int c : commandedPerFrame) {
        if (c <= 0) {
            out.push_back(std::nullopt);
            continue;
        }
        // 400 commanded at ratio 1.5 is a travel of 600; a frame of 1000 rows then overlaps by
        // 400.
        const int t = toIntClamped(c * deltaRatio);
        out.push_back(t < frameHeightPx ? std::optional<int>(frameHeightPx - t) : std::nullopt);
    }
    return out;
}

Fit fitModel(const std::vector<QImage> &frames, const std::vector<int> &commanded) {
    Fit fit;
    const size_t n = std::min(frames.size(), commanded.size());
    for (size_t kept = 4; kept <= n && fit.attempts < 3; ++kept) {
        const int last = commanded[kept - 1];
        // The builder gets one distance for both moves between the three frames, so they must
        // match. Triples skipped here don't count as attempts.
        if (last <= 0 || commanded[kept - 2] != last) continue;
        ++fit.attempts;
        auto model = MotionModelBuilder::buildMotionModel({frames[kept - 3], frames[kept - 2], frames[kept - 1]}, last);
        if (model) {
            fit.deltaRatio = double(model->scrollDelta) / double(last);
            logg(LogArea::capture,
                 QStringLiteral("motion model — ") + model->summary() +
                     QString::asprintf(", travel %.2f× commanded", fit.deltaRatio) +
                     (fit.attempts > 1 ? QStringLiteral(" (attempt %1)").arg(fit.attempts) : QString()));
            fit.model = std::move(model);
            return fit;
        }
        if (fit.attempts < 3) {
            logg(LogArea::capture, QStringLiteral("motion model — that stretch doesn't simply translate (animation?); "
                                                  "retrying on the next triple"));
        } else {
            logg(LogArea::capture, QStringLiteral("motion model — could not read the page's motion after %1 attempts; "
                                                  "falling back to commanded distances and row-similarity bars")
                                       .arg(fit.attempts));
        }
    }
    // Without a model the ratio stays 1.0, which takes commanded distances as the real travel.
    return fit;
}

}  // namespace AutoCapturePlan
