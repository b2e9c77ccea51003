#pragma once

#include "scroll/AutoScrollDriver.h"
#include "scroll/CaptureContext.h"
#include "scroll/ScrollFrameBudget.h"
#include "scroll/ScrollOutcome.h"
#include "scroll/ScrollSelectionResult.h"
#include "scroll/StitchResult.h"
#include "support/SerialQueue.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ScrollClock;
class ScrollFrameGrabber;
class ScrollInput;

// Automatic capture: parks the pointer once on a spot over the page whose
// hover changes nothing, measures how far one wheel click moves the page
// from settled frames (AutoScrollProbe), then scrolls in whole clicks that
// keep a known overlap with the frame before (AutoScrollLoop, WheelClickPlan),
// and stitches the kept frames (AutoScrollEnding); seams it could not place
// with certainty come back as a notice with the image. Page-motion models are
// fitted on the queue "com.quibra.motion-model" while the run goes on, for
// the stitcher's bands (AutoScrollModelFit).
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
        // Set by the caller: the kept frames are written there as PNGs
        // (frame-000.png …) with their commanded and known travels in
        // travels.txt, for quibra-stitch and for fixtures.
        QString keptFramesDir;
    };

    static constexpr int kMaxFrames = 200;
    // Mean luma change (of 255) under which the probe counts as not scrolled,
    // and under which a later frame counts as unchanged.
    static constexpr double kProbeThreshold = 2.0;
    static constexpr double kFrameThreshold = 1.5;
    // A page has settled when two grabs this far apart agree; it gets at most
    // kSettleLimitMs to do so after a scroll.
    static constexpr int kSettleGapMs = AutoScrollDriver::kSettleGapMs;
    static constexpr int kSettleLimitMs = AutoScrollDriver::kSettleLimitMs;
    // Told to the user with an image that ends before the page does.
    static inline const QString kStoppedEarly =
        QStringLiteral("The Scroll Snip stopped before the end of the page; what was captured is kept.");
    // Told to the user with an image whose seams were not all placed.
    static inline const QString kNotConfident = QStringLiteral(
        "Some sections may be repeated or missing: the page's rows fit more than one position. Check the "
        "Scroll Snip before you share it.");
    // Told to the user with an image in which content fixed on the screen
    // (a sidebar, a floating button) repeats once per frame.
    static inline const QString kPinnedRepeats = QStringLiteral(
        "Parts of the page that stay in place while it scrolls, such as a sidebar, repeat in the Scroll Snip.");

    explicit AutoScrollCapture(World world);
    ~AutoScrollCapture();

    // `stop` (may be null) ends the run like Esc when it becomes true.
    ScrollOutcome<QImage> run(const Request &request, const Progress &progress, const std::atomic<bool> *stop = nullptr,
                              Report *report = nullptr);

    // What to do when automatic scrolling has no input: the advice fits the
    // session (an X11 session's grant, or a Wayland desktop's portal).
    static QString noInputAdvice(bool waylandSession);
    static QString noInputAdvice();

    // Frame and byte caps of one run (tests lower the bytes).
    qint64 frameBytesLimit = ScrollFrameBudget::kDefaultFrameBytes;

private:
    ScrollCaptureError frameFailure() const;
    World m_world;
    SerialQueue m_modelQueue{QStringLiteral("com.quibra.motion-model")};
};
