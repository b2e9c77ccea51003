#include "scroll/AutoScrollCapture.h"

#include "platform/x11/ScrollInput.h"
#include "scroll/FrameCapture.h"
#include "scroll/FrameComparison.h"
#include "scroll/MotionModelBuilder.h"
#include "scroll/MotionModelSlot.h"
#include "scroll/PageMotionAnalyzer.h"
#include "scroll/ScrollClock.h"
#include "scroll/ScrollParkPlan.h"
#include "scroll/ScrollStitcher.h"
#include "scroll/StitchPipeline.h"
#include "support/AppLog.h"
#include "support/Numeric.h"

#include <cmath>

namespace {

void log(const QString &message) {
    logg(LogArea::capture, message);
}

QString ms(double seconds) {
    return QString::asprintf("%.0fms", seconds * 1000.0);
}

QString rectDescription(const QRectF &r) {
    return QStringLiteral("(%1,%2 %3×%4)")
        .arg(toIntClamped(r.x()))
        .arg(toIntClamped(r.y()))
        .arg(toIntClamped(r.width()))
        .arg(toIntClamped(r.height()));
}

// Puts the pointer back, removes the shield and lets the Esc key go when the
// run ends, whichever way it ends.
struct InputRestore {
    ScrollInput &input;
    std::optional<QPoint> pointer;
    ~InputRestore() {
        if (pointer) input.movePointer(*pointer);
        input.removeShield();
        input.releaseEscape();
    }
};

}  // namespace

struct AutoScrollCapture::Run {
    const Request &request;
    const Progress &progress;
    const std::atomic<bool> *stop;
    Report *report = nullptr;
    QPoint parkPx;
    QPoint scrollPx;
    std::vector<QImage> frames;
    std::vector<int> commanded;
    QImage last;
    AutoCapturePlan::Steps steps;
    int step = 0;
    int pending = 0;
    QString stopReason = QStringLiteral("hit maxSteps (%1)").arg(kMaxFrames);
    double deltaRatio = 1.0;
    std::optional<PageMotionModel> model;
    bool settled = false;
    bool budgetFull = false;
    int attempts = 0;
    int fitDistance = 0;
    int frameHeight = 0;
    std::shared_ptr<MotionModelSlot> slot = std::make_shared<MotionModelSlot>();
    ScrollFrameBudget budget;
    WheelCalibration wheel;

    Run(const Request &r, const Progress &p, const std::atomic<bool> *s, qint64 bytes)
        : request(r), progress(p), stop(s), budget(kMaxFrames, bytes) {}
    double scale() const { return request.context.scale; }
    int pixels(int points) const { return toIntClamped(points * scale()); }
};

AutoScrollCapture::AutoScrollCapture(World world) : m_world(world) {}

// The motion-model queue finishes a fit still running before it goes.
AutoScrollCapture::~AutoScrollCapture() = default;

void AutoScrollCapture::pause(Run &run, int milliseconds) {
    m_world.clock.sleep(std::chrono::milliseconds(milliseconds));
    if ((run.stop && run.stop->load()) || m_world.input.escapePressed()) throw Cancelled{};
}

void AutoScrollCapture::park(Run &run) {
    m_world.input.movePointer(run.parkPx);
}

void AutoScrollCapture::overPage(Run &run) {
    m_world.input.movePointer(run.scrollPx);
}

// Wheel clicks go to the window under the pointer: the pointer goes over the
// page for them, one click each 1/60 s like a quickly turned wheel.
void AutoScrollCapture::scroll(Run &run, int clicks) {
    overPage(run);
    for (int i = 0; i < clicks; ++i) {
        if (i > 0) pause(run, 16);
        m_world.input.wheel(1);
    }
}

QImage AutoScrollCapture::grab(Run &run) {
    return FrameCapture::captureFrame(m_world.grabber, run.request.context, run.request.selection.captureRect,
                                      [this](std::chrono::milliseconds pause) { m_world.clock.sleep(pause); });
}

ScrollOutcome<QImage> AutoScrollCapture::run(const Request &request, const Progress &progress,
                                             const std::atomic<bool> *stop, Report *report) {
    const CaptureContext &context = request.context;
    const QRectF rect = request.selection.captureRect;
    Run run(request, progress, stop, frameBytesLimit);
    run.report = report;
    const QRectF monitor = context.displayBounds.isEmpty() ? rect : context.displayBounds;
    const ScrollParkPlan plan = ScrollParkPlan::forCapture(rect, monitor);
    run.parkPx = context.toRootPixels(plan.park);
    run.scrollPx = context.toRootPixels(request.selection.scrollPoint);

    InputRestore restore{m_world.input, m_world.input.pointer()};
    if (!m_world.input.grabEscape()) log(QStringLiteral("auto capture — Esc is taken by another program"));
    if (plan.wantsShield()) m_world.input.showShield(context.toRootPixels(plan.strip));

    try {
        overPage(run);
        pause(run, 100);
        park(run);
        pause(run, 80);
        QImage first = grab(run);
        if (first.isNull() || !run.budget.tryAdd(first))
            return ScrollCaptureError{QStringLiteral("Couldn't capture the selected area.")};
        run.frames = {first};
        run.commanded = {0};
        run.last = first;
        run.steps = AutoCapturePlan::initialSteps(request.selection.regionHeight);
        run.step = run.steps.step;
        run.frameHeight = toIntClamped(rect.height() * context.scale);
        log(QStringLiteral("auto capture — region ") + rectDescription(rect) +
            QStringLiteral(", scrollStep %1px, cursor parked at (%2,%3), first frame at ")
                .arg(run.step)
                .arg(int(plan.park.x()))
                .arg(int(plan.park.y())) +
            ms(m_world.clock.now() - request.snipStart));

        std::optional<ScrollOutcome<QImage>> early;
        if (!probe(run, early)) return std::move(*early);
        loop(run);
        log(QStringLiteral("auto capture done — %1 frames in ").arg(run.frames.size()) +
            ms(m_world.clock.now() - request.snipStart) + QStringLiteral("; stopped because ") + run.stopReason);
        finalWait(run);
    } catch (const Cancelled &) {
        log(QStringLiteral("auto capture — stopped by Esc after %1 frames").arg(run.frames.size()));
        return ScrollCaptureError{QString::fromLatin1(ScrollCaptureError::kCancelled)};
    }
    return finish(run, std::move(run.frames), std::move(run.commanded), run.deltaRatio, run.model);
}

// The probe: one small scroll, to learn whether the page scrolls at all and
// how far one wheel click takes it. A page that takes a moment to respond
// gets one more try; only the scroll that moved the page is counted. False
// when the run ends here (`early` holds its outcome).
bool AutoScrollCapture::probe(Run &run, std::optional<ScrollOutcome<QImage>> &early) {
    const int clicks = run.wheel.clicksFor(run.pixels(run.step));
    scroll(run, clicks);
    pause(run, 180);
    park(run);
    pause(run, 60);
    QImage probeFrame = grab(run);
    if (probeFrame.isNull()) {
        run.pending = run.wheel.pixelsFor(clicks);
        return true;
    }
    if (FrameComparison::imageDifference(run.last, probeFrame) < kProbeThreshold) {
        log(QStringLiteral("no movement after the probe scroll — trying once more"));
        scroll(run, clicks);
        pause(run, 180);
        park(run);
        pause(run, 60);
        probeFrame = grab(run);
        if (probeFrame.isNull()) {
            run.pending = run.wheel.pixelsFor(clicks);
            return true;
        }
    }
    const double d = FrameComparison::imageDifference(run.last, probeFrame);
    if (d < kProbeThreshold) {
        log(QString::asprintf("probe diff %.2f — page did not scroll; ", d) +
            (run.request.allowFallback ? QStringLiteral("falling back to manual")
                                       : QStringLiteral("capturing a single screen")));
        if (run.request.allowFallback) {
            early = ScrollCaptureError{QStringLiteral("Switching to manual scroll…"), true};
        } else {
            early = finish(run, {run.frames.front()}, {0}, 1.0, std::nullopt);
        }
        return false;
    }
    const auto travel =
        PageMotionAnalyzer::measureTravel(run.last, probeFrame, QRectF(QPointF(0, 0), QSizeF(probeFrame.size())));
    if (travel && travel->delta > 0) run.wheel.calibrate(clicks, travel->delta);
    const int moved = run.wheel.pixelsFor(clicks);
    log(QString::asprintf("probe diff %.2f — page scrolls", d) +
        QStringLiteral(", %1px per wheel click%2")
            .arg(toIntClamped(run.wheel.pixelsPerClick()))
            .arg(run.wheel.isMeasured() ? QString() : QStringLiteral(" (assumed)")));
    if (!run.budget.tryAdd(probeFrame)) {
        run.stopReason = QString::fromLatin1(run.budget.refusal());
        run.budgetFull = true;
        return true;
    }
    run.frames.push_back(probeFrame);
    run.commanded.push_back(moved);
    run.last = probeFrame;
    run.pending = 0;
    return true;
}

void AutoScrollCapture::loop(Run &run) {
    if (run.budgetFull) return;  // the probe frame did not fit
    while (int(run.frames.size()) < kMaxFrames) {
        double started = m_world.clock.now();
        const int clicks = run.wheel.clicksFor(run.pixels(run.step));
        bool unchangedOnce = false;
        QImage frame;
        double d = 0.0;
        for (;;) {
            scroll(run, clicks);
            run.pending += run.wheel.pixelsFor(clicks);
            pause(run, 120);
            park(run);
            pause(run, 60);
            frame = grab(run);
            if (frame.isNull()) {
                run.stopReason = QStringLiteral("capture failed at frame %1").arg(run.frames.size());
                return;
            }
            d = FrameComparison::imageDifference(run.last, frame);
            if (d >= kFrameThreshold) break;
            if (unchangedOnce) {
                run.stopReason = QString::asprintf("reached bottom (diff %.2f twice)", d);
                return;
            }
            // One unchanged grab may be a page still loading: scroll once
            // more; the next frame's distance covers both scrolls.
            frame = QImage();
            pause(run, 200);
            started = m_world.clock.now();
            unchangedOnce = true;
        }
        if (!run.budget.tryAdd(frame)) {
            run.stopReason = QString::fromLatin1(run.budget.refusal());
            return;
        }
        run.frames.push_back(frame);
        run.commanded.push_back(run.pending);
        const int n = int(run.frames.size());
        log(QString::asprintf("frame %d: diff %.2f, ", n, d) + ms(m_world.clock.now() - started) +
            QStringLiteral(" since last"));
        modelStep(run);
        if (run.progress) run.progress(n, n + 1);
        if (n >= kMaxFrames) return;
        run.last = frame;
        run.pending = 0;
    }
}

// After a kept frame: start a fit of the last three frames when their
// distances agree, and adopt a fit that has finished.
void AutoScrollCapture::modelStep(Run &run) {
    if (run.settled) return;
    const size_t n = run.frames.size();
    const auto &slot = run.slot;
    if (!slot->inFlight && n >= 4 && run.commanded[n - 1] > 0 && run.commanded[n - 2] == run.commanded[n - 1]) {
        slot->inFlight = true;
        run.fitDistance = run.commanded[n - 1];
        std::vector<QImage> triple{run.frames[n - 3], run.frames[n - 2], run.frames[n - 1]};
        m_modelQueue.async([slot, triple = std::move(triple), distance = run.fitDistance] {
            slot->store(MotionModelBuilder::buildMotionModel(triple, distance));
        });
    }
    const auto answer = slot->take();
    if (!answer) return;
    slot->inFlight = false;
    ++run.attempts;
    if (*answer && run.fitDistance > 0) {
        adopt(run, *answer, false);
        return;
    }
    if (run.attempts < 3) {
        log(
            QStringLiteral("motion model — that stretch doesn't simply translate (animation?); retrying on the next "
                           "triple"));
        return;
    }
    log(QStringLiteral("motion model — could not read the page's motion after %1 attempts; falling back to commanded "
                       "distances and row-similarity bars")
            .arg(run.attempts));
    run.step = run.steps.bigStep;
    run.settled = true;
}

void AutoScrollCapture::adopt(Run &run, const std::optional<PageMotionModel> &model, bool afterCapture) {
    run.deltaRatio = double(model->scrollDelta) / double(run.fitDistance);
    run.model = model;
    run.settled = true;
    QString line = QStringLiteral("motion model — ") + model->summary() +
                   QString::asprintf(", travel %.2f× commanded", run.deltaRatio);
    if (afterCapture) {
        log(line + QStringLiteral(" (finished after capture)"));
        return;
    }
    if (run.attempts > 1) line += QStringLiteral(" (attempt %1)").arg(run.attempts);
    log(line);
    const int replanned =
        AutoCapturePlan::replannedStep(run.steps, *model, run.frameHeight, run.deltaRatio, run.scale());
    const int band = run.frameHeight - model->headerHeight - model->footerHeight;
    if (replanned != run.steps.bigStep) {
        log(QStringLiteral("  scroll step %1px → %2px (usable band %3px of %4px)")
                .arg(run.steps.bigStep)
                .arg(replanned)
                .arg(band)
                .arg(run.frameHeight));
    }
    run.step = replanned;
}

// A fit still running when the loop ends gets 1.5 s more.
void AutoScrollCapture::finalWait(Run &run) {
    if (run.settled || !run.slot->inFlight) return;
    const double begun = m_world.clock.now();
    while (m_world.clock.now() - begun < 1.5) {
        if (const auto answer = run.slot->take()) {
            if (*answer && run.fitDistance > 0) adopt(run, *answer, true);
            return;
        }
        pause(run, 20);
    }
}

ScrollOutcome<QImage> AutoScrollCapture::finish(Run &run, std::vector<QImage> frames, std::vector<int> commanded,
                                                double ratio, const std::optional<PageMotionModel> &model) {
    const int n = int(frames.size());
    if (n == 0) return ScrollCaptureError{QStringLiteral("No frames were captured. Try selecting a scrollable area.")};
    if (run.progress) run.progress(n, n);
    auto result = StitchPipeline::finishAuto(frames, commanded, ratio, run.frameHeight, model, run.scale(), {});
    if (!result) return result.error();
    if (run.report) {
        run.report->frames = n;
        run.report->pixelsPerClick = run.wheel.pixelsPerClick();
        run.report->stopReason = run.stopReason;
        run.report->uncertainSeams = result.value().uncertainSeams;
        run.report->seams = result.value().seams;
    }
    const QImage &image = result.value().image;
    const QSizeF points = QSizeF(image.size()) / (image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0);
    log(QStringLiteral("scroll snip complete in ") + ms(m_world.clock.now() - run.request.snipStart) +
        QStringLiteral(" — %1×%2pt / ").arg(toIntClamped(points.width())).arg(toIntClamped(points.height())) +
        ScrollStitcher::pixelDescription(image));
    return image;
}
