#pragma once

#include "scroll/ManualFrameKeeper.h"
#include "scroll/ManualFramePipeline.h"
#include "scroll/ManualGrabPace.h"
#include "scroll/ManualGrabPacer.h"
#include "scroll/ManualPanelPlacement.h"
#include "scroll/ManualScrollCapture.h"
#include "scroll/RegionOutlineWindow.h"
#include "scroll/ScrollCaptureControlPanel.h"
#include "scroll/StitchResult.h"
#include "scroll/WheelClickTally.h"
#include "scroll/StillPageWatch.h"
#include "scroll/WheelRests.h"
#include "support/SerialQueue.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <optional>

class ScrollClock;
class ScrollFrameGrabber;
class ScrollInput;
class WheelWatch;

// Manual capture: outlines the area, shows the control panel and, once the
// user presses Start Capture, grabs the area on the queue
// "com.dervan.quibra.scroll.manual", every 50 ms while the page is still and
// one grab after another while it moves, and hands each grab that shows
// something new to the analysis on a queue of its own (ManualFramePipeline),
// which keeps the frames that show new content; Done takes a last frame and
// stitches the kept ones. Ends in exactly one completion on the main thread.
// The grab queue paces its own grabs (ManualGrabPacer) and waits for neither
// the main thread nor the analysis: while the user flicks the wheel, frames
// follow each other as fast as the browser paints them.
//
// Each capture has a generation number. Cancel ends the capture on the main
// thread at once and resets the kept frames on the queue, after any step
// still in flight; a step of an earlier generation neither keeps frames nor
// reaches the panel, the progress or the completion.
//
// Main thread, except the grab steps, which run on the grab queue, and the
// analysis and stitching, which run on the pipeline's queue and own the
// ManualFrameKeeper.
class ManualCaptureSession : public QObject, public ManualScrollCapture {
    Q_OBJECT
public:
    struct World {
        ScrollFrameGrabber &grabber;
        ScrollInput &input;
        ScrollClock &clock;
        // Empty: the application's screens.
        std::function<QList<ManualPanelPlacement::Screen>()> screens;
        // The wheel's clicks, which wake a grab loop at rest at once; none:
        // the loop looks every tick.
        WheelWatch *wheel = nullptr;
    };
    enum class State { idle, waiting, capturing, finishing };
    static constexpr int kTickMs = 50;
    // For this long after the page was last seen moving, a grab that shows
    // no change is followed by the next after kSettlePollMs, not a tick: a
    // browser under load paints a flick a few times a second, and two grabs
    // between its paints look alike while the page is far from still.
    static constexpr double kSettleSeconds = 0.3;
    static constexpr int kSettlePollMs = 10;
    // At Done, how long grabs may follow a page still moving with the
    // user's last scroll before its last grab is taken as it is.
    static constexpr double kDoneSettleSeconds = 1.5;
    static inline const QString kQueueLabel = QStringLiteral("com.dervan.quibra.scroll.manual");
    // Grabs waiting for the analysis, at most (by count and by bytes): at
    // device scale 2 a flick's grabs outrun the analysis for a moment, and
    // the frames in between are what make the seams overlap.
    static constexpr int kWaitingFrames = 6;
    static constexpr qint64 kWaitingBytes = qint64(96) << 20;
    explicit ManualCaptureSession(World world, ManualFrameBudget::Limits limits = {}, QObject *parent = nullptr);
    // A capture under way ends without its completion; the queue finishes
    // its step first.
    ~ManualCaptureSession() override;

    void start(const Request &request, Progress progress, Completion completion) override {
        startManualCapture(request, std::move(progress), std::move(completion));
    }
    // Opens the outline and the panel and waits for Start Capture.
    void startManualCapture(const Request &request, Progress progress, Completion completion);
    // Start Capture: the page's window gets the keyboard back, the first
    // frame is taken and the queue goes on grabbing.
    void beginManualCapturing();
    // One tick: one candidate step on the queue unless one is in flight
    // (tests drive the capture so; with a tick interval the queue paces
    // itself).
    void captureManualTick();
    // Done: the grabs stop and the queue takes a last frame and stitches.
    void finishManual();
    // Ends the capture once: windows closed, state cleared, the completion
    // called. Cancel passes "Cancelled.".
    void endManual(ScrollOutcome<QImage> result);

    State state() const { return m_state; }
    ScrollCaptureControlPanel *panel() const { return m_panel; }
    RegionOutlineWindow *outline() const { return m_outline; }
    // The rectangle being captured (the selection, or shortened to leave
    // room for the panel).
    QRectF captureRect() const { return m_rect; }

    // The outline's area for a capture rectangle: the root pixels the
    // grabber reads, in points, so the ring lies just outside them.
    static QRect outlineArea(const CaptureContext &context, const QRectF &rect);
    static QList<ManualPanelPlacement::Screen> applicationScreens();

    // Pause between grabs while the page is still; 0 leaves the ticks to the
    // caller (tests).
    int tickIntervalMs = kTickMs;
    // When set, Done also writes the kept frames there as frame-N.png
    // (benchmarks, to stitch them again offline).
    QString keptFramesDir;
    // Waits until the queues have run every step submitted so far (tests and
    // benchmarks; their hops to the main thread are still queued).
    void drainQueue() {
        m_queue.drain();
        m_pipeline.drain();
    }

Q_SIGNALS:
    // A candidate step of the running capture reached the main thread.
    void candidateHandled(bool kept, int count);

private:
    // `paced`: the step queues the next one itself, at once while the page
    // moves, after the tick interval otherwise, until the pacer stops.
    void candidateStep(quint64 generation, const CaptureContext &context, const QRectF &rect, bool paced);
    // On the pipeline's queue: a grab offered to the keeper.
    struct Grab {
        QImage frame;
        std::optional<QPoint> pointer;
        double at = 0;
        double seconds = 0;
        // The page rests: the grab shows what the grabs since `stillSince`
        // showed, for WheelRests::kRestSeconds or more, with no click of the
        // wheel since; the clicks counted until then.
        std::optional<WheelRests::Clicks> restClicks;
        double stillSince = 0;
    };
    void analysisStep(quint64 generation, const Grab &grab);
    // Where the page rests, against the last kept frame (analysis-owned).
    void noteRest(const Grab &taken, const ManualFrameKeeper::Offer &offer);
    // The last kept frame gave way to another (analysis-owned).
    void noteOffer(const ManualFrameKeeper::Offer &offer);
    void queuePacedStep(quint64 generation, const CaptureContext &context, const QRectF &rect, int pauseMs);
    // `preview`: the kept frame shrunk for the panel; null when dropped.
    void candidateDone(quint64 generation, const QImage &preview, int count);
    void finishingStep(quint64 generation, const CaptureContext &context, const QRectF &rect);
    // A grab with when it was made and where the user's pointer was.
    struct FinalGrab {
        QImage image;
        double at = 0;
        std::optional<QPoint> pointer;
    };
    FinalGrab settledGrab(quint64 generation, const CaptureContext &context, const QRectF &rect);
    // On the pipeline's queue, with Done's last frame.
    void stitchStep(quint64 generation, const CaptureContext &context, const FinalGrab &last, bool tookLast);
    void queueReset(double now, double scale = 1.0);
    void resetStep(double now, double scale);
    void writeFinalGrabs(const FinalGrab &last) const;
    QImage grab(const CaptureContext &context, const QRectF &rect);
    // Where the pointer lies in the pixels grabbed for `rect`; none when it
    // can't be read.
    std::optional<QPoint> pointerIn(const CaptureContext &context, const QRectF &rect);
    void logRefusal(const char *refusal);
    bool endOnSourceFailure(quint64 generation);
    void showWindows();

    World m_world;
    State m_state = State::idle;
    std::optional<CaptureContext> m_context;
    QRectF m_rect;
    quint32 m_targetWindow = 0;
    double m_snipStart = 0.0;
    bool m_capturingFrame = false;
    bool m_sawFrame = false;
    bool m_finished = true;
    Progress m_progress;
    Completion m_completion;
    QPointer<RegionOutlineWindow> m_outline;
    QPointer<ScrollCaptureControlPanel> m_panel;
    // The running capture's generation on the main thread (0: none), the
    // last one handed out, and the one the queue's steps may work for.
    quint64 m_generation = 0;
    quint64 m_lastGeneration = 0;
    std::atomic<quint64> m_live{0};
    ManualGrabPacer m_pacer;
    // Owned by the queue's steps.
    ManualFrameKeeper m_keeper;
    bool m_refusalLogged = false;
    double m_lastGrabAt = 0.0;
    // When an analysed grab last showed the page moving (written by the
    // analysis, read by the grab loop to pace itself).
    std::atomic<double> m_lastMotionAt{-1.0e9};
    // The grab loop's own: the grab before, and when the wheel last turned.
    QImage m_previousGrab;
    double m_lastTurnAt = -1.0e9;
    // Where the grabs show the page at rest (the grab loop's own).
    StillPageWatch m_stillPage;
    // The wheel's clicks while it is watched (written on the watcher's
    // thread).
    WheelClickTally m_tally;
    std::atomic<bool> m_wheelWatched{false};
    // Where the page rested between flicks, and the still stretch the last
    // rest was noted for (analysis-owned).
    WheelRests m_rests;
    double m_restNotedFor = -1.0e9;
    // When a grab last showed the page moving (queue-owned).
    double m_lastMovingGrabAt = -1.0e9;
    // The grabs' cost and pace, told in the log at Done (analysis-owned).
    ManualGrabPace m_pace;
    // Destroyed after the grab queue, which hands it work, and before
    // what its steps use.
    ManualFramePipeline m_pipeline{kWaitingFrames, kWaitingBytes};
    // Last: destroyed first, so its remaining steps still find the rest.
    SerialQueue m_queue{kQueueLabel};
};
