#pragma once

#include "scroll/AutoCapturePlan.h"
#include "scroll/CaptureContext.h"
#include "scroll/ScrollFrameBudget.h"
#include "scroll/ScrollOutcome.h"
#include "scroll/ScrollSelectionResult.h"
#include "scroll/StitchResult.h"
#include "scroll/WheelCalibration.h"
#include "support/SerialQueue.h"

#include <QImage>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MotionModelSlot;
class ScrollClock;
class ScrollFrameGrabber;
class ScrollInput;

// Automatic capture: scrolls the page under the selection with wheel clicks,
// grabs the selection after every scroll with the pointer parked beside it,
// stops when the page no longer moves (or at the frame and memory caps, a
// failed grab, or Esc) and stitches the kept frames. Page-motion models are
// fitted on the queue "com.quibra.motion-model" while the run goes on, and
// the scroll step grows once the page's travel per click is known.
//
// run() blocks its (background) thread for the whole capture. The pointer is
// put back, the shield removed and the Esc key let go on every way out.
class AutoScrollCapture {
public:
    struct World {
        ScrollFrameGrabber &grabber;
        ScrollInput &input;
        ScrollClock &clock;
    };
    struct Request {
        CaptureContext context;
        ScrollSelectionResult selection;
        // Hand a page that does not scroll to manual capture (an error with
        // isFallback) instead of capturing one screen.
        bool allowFallback = false;
        // When the Scroll Snip began, on the world's clock.
        double snipStart = 0.0;
    };
    // Frames kept so far and the total: one more while capturing, equal at the end.
    using Progress = std::function<void(int kept, int total)>;
    // What a run did, for benchmarks and tests.
    struct Report {
        int frames = 0;
        double pixelsPerClick = 0.0;
        QString stopReason;
        int uncertainSeams = 0;
        std::vector<StitchSeamReport> seams;
    };

    static constexpr int kMaxFrames = 200;
    // Mean luma change (of 255) under which the probe counts as not scrolled,
    // and under which a later frame counts as unchanged.
    static constexpr double kProbeThreshold = 2.0;
    static constexpr double kFrameThreshold = 1.5;

    explicit AutoScrollCapture(World world);
    ~AutoScrollCapture();

    // `stop` (may be null) ends the run like Esc when it becomes true.
    ScrollOutcome<QImage> run(const Request &request, const Progress &progress, const std::atomic<bool> *stop = nullptr,
                              Report *report = nullptr);

    // Frame and byte caps of one run (tests lower the bytes).
    qint64 frameBytesLimit = ScrollFrameBudget::kDefaultFrameBytes;

private:
    struct Run;
    struct Cancelled {};

    void park(Run &run);
    void overPage(Run &run);
    void scroll(Run &run, int clicks);
    void pause(Run &run, int ms);
    QImage grab(Run &run);
    bool probe(Run &run, std::optional<ScrollOutcome<QImage>> &early);
    void loop(Run &run);
    void modelStep(Run &run);
    void adopt(Run &run, const std::optional<PageMotionModel> &model, bool afterCapture);
    void finalWait(Run &run);
    ScrollOutcome<QImage> finish(Run &run, std::vector<QImage> frames, std::vector<int> commanded, double ratio,
                                 const std::optional<PageMotionModel> &model);

    World m_world;
    SerialQueue m_modelQueue{QStringLiteral("com.quibra.motion-model")};
};
