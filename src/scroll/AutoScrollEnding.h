#pragma once

#include "scroll/ScrollOutcome.h"
#include "scroll/StitchResult.h"

#include <QImage>

struct AutoScrollRun;

// The end of an automatic capture: stitches the kept frames, fills the
// run's report, and says with the image when the run stopped before the
// page's end, when a seam or the page's end could not be placed with
// certainty (a seam is certain only when both the stitcher and the capture
// could tell its travel, and the result's length agrees with the page's
// scrollbar where it has one), or when content fixed on the screen repeats in it.
class AutoScrollEnding {
public:
    explicit AutoScrollEnding(AutoScrollRun &run) : m_run(run) {}

    ScrollOutcome<QImage> finish();

private:
    bool lengthAgreesWithScrollbar(const StitchResult &result) const;

    AutoScrollRun &m_run;
};
