#pragma once

#include "scroll/AutoCapturePlan.h"
#include "scroll/CaptureContext.h"
#include "scroll/ScrollFrameBudget.h"
#include "scroll/ScrollOutcome.h"
#include "scroll/ScrollSelectionResult.h"
#include "scroll/StitchResult.h"
#include "scroll/WheelTravel.h"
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

// Automatic capture: parks the pointer once on a spot over the page whose
// hover changes nothing, measures how far one wheel click moves the page
// from settled frames, then scrolls in whole clicks that keep a known overlap
// with the frame before, grabbing each frame once the page has settled. Every
// step's travel is read from the rows and checked against the command; a step
// that moved the page too far for any overlap is taken back click by click.
// The run stops when two settled grabs after a further scroll show no change
// (or at the frame and memory caps, a failed grab, or Esc) and stitches the
// kept frames; seams it could not place with certainty come back as a notice
// with the image. Page-motion models are fitted on the queue
// "com.quibra.motion-model" while the run goes on, for the stitcher's bands.
//
// run() blocks its (background) thread for the whole capture. The pointer is
// put back and the Esc key let go on every way out.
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
        // Per seam: whether the run took it as certain (the stitcher and the
        // capture both could tell its travel).
        std::vector<bool> certainSeams;
    };

    static constexpr int kMaxFrames = 200;
    // Mean luma change (of 255) under which the probe counts as not scrolled,
    // and under which a later frame counts as unchanged.
    static constexpr double kProbeThreshold = 2.0;
    static constexpr double kFrameThreshold = 1.5;
    // A page has settled when two grabs this far apart agree; it gets at most
    // kSettleLimitMs to do so after a scroll.
    static constexpr int kSettleGapMs = 50;
    static constexpr int kSettleLimitMs = 2000;
    // Told to the user with an image that ends before the page does.
    static inline const QString kStoppedEarly =
        QStringLiteral("The Scroll Snip stopped before the end of the page; what was captured is kept.");
    // Told to the user with an image whose seams were not all placed.
    static inline const QString kNotConfident = QStringLiteral(
        "Some sections may be repeated or missing: the page's rows fit more than one position. Check the "
        "Scroll Snip before you share it.");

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

    struct Settled;
    // One scroll as the run saw it: what the rows said, what was decided,
    // the clicks it took and whether the page had settled.
    struct Step {
        WheelTravel::Evidence evidence;
        WheelTravel::Decision decision;
        int clicks = 0;
        bool settled = false;
    };
    void parkPointer(Run &run, const QImage &reference);
    void scroll(Run &run, int clicks);
    void pause(Run &run, int ms);
    QImage grab(Run &run);
    Settled settle(Run &run);
    bool probe(Run &run, std::optional<ScrollOutcome<QImage>> &early);
    void loop(Run &run);
    bool keep(Run &run, const QImage &frame, const Step &step);
    void planSteps(Run &run);
    void redecide(Run &run);
    void learnClick(Run &run, const WheelTravel::Probe &step);
    void learnClickAtEnd(Run &run);
    void modelStep(Run &run);
    void adopt(Run &run, const std::optional<PageMotionModel> &model, bool afterCapture);
    void finalWait(Run &run);
    ScrollOutcome<QImage> finish(Run &run);

    World m_world;
    SerialQueue m_modelQueue{QStringLiteral("com.quibra.motion-model")};
};
