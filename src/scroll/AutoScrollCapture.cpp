#include "scroll/AutoScrollCapture.h"

#include "platform/ScrollInput.h"
#include "scroll/FrameCapture.h"
#include "scroll/FrameComparison.h"
#include "scroll/MotionModelBuilder.h"
#include "scroll/MotionModelSlot.h"
#include "scroll/PageMotionAnalyzer.h"
#include "scroll/ScrollClock.h"
#include "scroll/ScrollParkPlan.h"
#include "scroll/ScrollStitcher.h"
#include "scroll/StickyBands.h"
#include "scroll/StitchPipeline.h"
#include "scroll/WheelTravel.h"
#include "support/AppLog.h"
#include "support/Numeric.h"

#include <QStringList>

#include <cmath>
#include <cstring>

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

// Whether two grabs show exactly the same pixels.
bool samePixels(const QImage &a, const QImage &b) {
    if (a.size() != b.size() || a.format() != b.format()) return false;
    const size_t bytes = size_t(a.width()) * size_t(a.depth() / 8);
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), bytes) != 0) return false;
    return true;
}

int differingRows(const QImage &a, const QImage &b) {
    if (a.size() != b.size() || a.format() != b.format()) return std::max(a.height(), b.height());
    const size_t bytes = size_t(a.width()) * size_t(a.depth() / 8);
    int n = 0;
    for (int y = 0; y < a.height(); ++y) n += std::memcmp(a.constScanLine(y), b.constScanLine(y), bytes) != 0;
    return n;
}

FrameRows rowsOf(const QImage &frame) {
    return FrameRows(FrameComparison::normalized(frame));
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
    QRect rectPx;   // the selection in root pixels
    QPoint parkPx;  // where the pointer rests while the page scrolls
    std::vector<QImage> frames;
    // Per kept frame: the travel from the frame before (0 for the first), and
    // that travel again when it was placed with certainty (for the stitcher).
    std::vector<int> travels;
    std::vector<std::optional<int>> known;
    // Per kept frame: its travel holds only if the page moved on after it
    // (the command picked it among travels the rows allowed).
    std::vector<bool> untilEnd;
    // Per kept frame: what its rows said, the clicks sent for it, and whether
    // the page had settled; kept so a click size learnt later can place it.
    std::vector<WheelTravel::Evidence> evidence;
    std::vector<int> sent;
    std::vector<bool> settledFrames;
    // Every step of a known number of clicks: evidence of the click's size.
    std::vector<WheelTravel::Probe> probes;
    QImage last;
    FrameRows lastRows;
    int perClick = 0;   // pixels one wheel click moves the page; 0 while unknown
    int clicks = 1;     // clicks per step
    int confirmed = 0;  // steps that moved exactly as commanded
    QString stopReason = QStringLiteral("hit maxSteps (%1)").arg(kMaxFrames);
    std::optional<PageMotionModel> model;
    bool settled = false;
    bool budgetFull = false;
    int attempts = 0;
    int fitDistance = 0;
    int frameHeight = 0;
    std::shared_ptr<MotionModelSlot> slot = std::make_shared<MotionModelSlot>();
    ScrollFrameBudget budget;

    Run(const Request &r, const Progress &p, const std::atomic<bool> *s, qint64 bytes)
        : request(r), progress(p), stop(s), budget(kMaxFrames, bytes) {}
    double scale() const { return request.context.scale; }
};

// A grab taken once two grabs in a row agreed (or the time ran out).
struct AutoScrollCapture::Settled {
    QImage image;
    bool settled = false;
};

AutoScrollCapture::AutoScrollCapture(World world) : m_world(world) {}

// The motion-model queue finishes a fit still running before it goes.
AutoScrollCapture::~AutoScrollCapture() = default;

void AutoScrollCapture::pause(Run &run, int milliseconds) {
    m_world.clock.sleep(std::chrono::milliseconds(milliseconds));
    if ((run.stop && run.stop->load()) || m_world.input.escapePressed()) throw Cancelled{};
}

// Wheel clicks at the parked pointer, one each 1/60 s like a quickly turned
// wheel; negative clicks scroll back up.
void AutoScrollCapture::scroll(Run &run, int clicks) {
    const int step = clicks > 0 ? 1 : -1;
    for (int i = 0; i < std::abs(clicks); ++i) {
        if (i > 0) pause(run, 16);
        m_world.input.wheel(step);
    }
}

QImage AutoScrollCapture::grab(Run &run) {
    return FrameCapture::captureFrame(m_world.grabber, run.request.context, run.request.selection.captureRect,
                                      [this](std::chrono::milliseconds pause) { m_world.clock.sleep(pause); });
}

// Grabs until two grabs in a row show the same pixels: the page has finished
// moving (smooth scrolling, late layout). A page that never holds still
// (an animation) gives its last grab after kSettleLimitMs, marked unsettled.
AutoScrollCapture::Settled AutoScrollCapture::settle(Run &run) {
    QImage a = grab(run);
    if (a.isNull()) return {};
    for (int waited = 0; waited < kSettleLimitMs; waited += kSettleGapMs) {
        pause(run, kSettleGapMs);
        QImage b = grab(run);
        if (b.isNull()) return {};
        if (samePixels(a, b)) return {b, true};
        a = std::move(b);
    }
    return {a, false};
}

// Parks the pointer once, on a spot over the page whose hover changes nothing
// in the selection (not a link, whose address bubble would be captured): the
// wheel reaches the window under the pointer, and the pointer stays there
// until the end. `reference` is the selection with the pointer away from it.
void AutoScrollCapture::parkPointer(Run &run, const QImage &reference) {
    const QRect r = run.rectPx;
    const int inset = std::min(6, std::max(1, std::min(r.width(), r.height()) / 4));
    // The page's margins first: content passing under the pointer while the
    // page scrolls (a code block, a link) has hover effects of its own.
    const QPoint spots[] = {{r.left() + inset, r.center().y()},
                            {r.right() - inset, r.center().y()},
                            {r.left() + inset, r.top() + inset},
                            {r.right() - inset, r.bottom() - inset},
                            r.center(),
                            {r.center().x(), r.top() + inset},
                            {r.center().x(), r.bottom() - inset}};
    QPoint best = spots[0];
    int bestRows = std::numeric_limits<int>::max();
    for (const QPoint &spot : spots) {
        m_world.input.movePointer(spot);
        pause(run, 250);  // hover effects (an address bubble) come after a moment
        const Settled s = settle(run);
        if (s.image.isNull()) continue;
        const int rows = differingRows(reference, s.image);
        if (rows < bestRows) {
            best = spot;
            bestRows = rows;
        }
        if (rows == 0) break;
    }
    if (bestRows > 0) {
        m_world.input.movePointer(best);
        log(QStringLiteral("auto capture — every spot over the page changes %1 rows under the pointer; parked on the "
                           "quietest")
                .arg(bestRows == std::numeric_limits<int>::max() ? -1 : bestRows));
        pause(run, 250);
    }
    run.parkPx = best;
}

ScrollOutcome<QImage> AutoScrollCapture::run(const Request &request, const Progress &progress,
                                             const std::atomic<bool> *stop, Report *report) {
    const CaptureContext &context = request.context;
    const QRectF rect = request.selection.captureRect;
    Run run(request, progress, stop, frameBytesLimit);
    run.report = report;
    run.rectPx = context.toRootPixels(rect);
    const QRectF monitor = context.displayBounds.isEmpty() ? rect : context.displayBounds;
    const ScrollParkPlan plan = ScrollParkPlan::forCapture(rect, monitor);

    InputRestore restore{m_world.input, m_world.input.pointer()};
    if (!m_world.input.grabEscape()) log(QStringLiteral("auto capture — Esc is taken by another program"));

    try {
        // The selection with the pointer beside it, over the shield: what the
        // page shows hovered by nothing.
        if (plan.wantsShield()) m_world.input.showShield(context.toRootPixels(plan.strip));
        m_world.input.movePointer(context.toRootPixels(plan.park));
        pause(run, 150);
        const Settled away = settle(run);
        if (away.image.isNull()) return ScrollCaptureError{QStringLiteral("Couldn't capture the selected area.")};
        parkPointer(run, away.image);
        m_world.input.removeShield();
        const Settled first = settle(run);
        if (first.image.isNull() || !run.budget.tryAdd(first.image))
            return ScrollCaptureError{QStringLiteral("Couldn't capture the selected area.")};
        run.frames = {first.image};
        run.travels = {0};
        run.known = {std::nullopt};
        run.untilEnd = {false};
        run.evidence = {WheelTravel::Evidence{}};
        run.sent = {0};
        run.settledFrames = {true};
        run.last = first.image;
        run.lastRows = rowsOf(first.image);
        run.frameHeight = first.image.height();
        log(QStringLiteral("auto capture — region ") + rectDescription(rect) +
            QStringLiteral(", pointer parked at (%1,%2), first frame at ").arg(run.parkPx.x()).arg(run.parkPx.y()) +
            ms(m_world.clock.now() - request.snipStart));

        std::optional<ScrollOutcome<QImage>> early;
        if (!probe(run, early)) return std::move(*early);
        loop(run);
        learnClickAtEnd(run);
        log(QStringLiteral("auto capture done — %1 frames in ").arg(run.frames.size()) +
            ms(m_world.clock.now() - request.snipStart) + QStringLiteral("; stopped because ") + run.stopReason);
        finalWait(run);
    } catch (const Cancelled &) {
        log(QStringLiteral("auto capture — stopped by Esc after %1 frames").arg(run.frames.size()));
        return ScrollCaptureError{QString::fromLatin1(ScrollCaptureError::kCancelled)};
    }
    return finish(run);
}

// Keeps a settled frame with the travel that placed it. False when the frame
// and memory caps refuse it.
bool AutoScrollCapture::keep(Run &run, const QImage &frame, const Step &step) {
    const std::optional<int> travel = step.decision.travel;
    const bool certain = step.decision.certain && step.settled && travel && *travel > 0;
    if (!run.budget.tryAdd(frame)) {
        run.stopReason = QString::fromLatin1(run.budget.refusal());
        run.budgetFull = true;
        return false;
    }
    run.frames.push_back(frame);
    run.travels.push_back(travel.value_or(0));
    run.known.push_back(certain ? travel : std::nullopt);
    run.untilEnd.push_back(step.decision.untilEnd);
    run.evidence.push_back(step.evidence);
    run.sent.push_back(step.clicks);
    run.settledFrames.push_back(step.settled);
    run.last = frame;
    run.lastRows = rowsOf(frame);
    const int n = int(run.frames.size());
    modelStep(run);
    if (run.progress) run.progress(n, n + 1);
    return true;
}

// The probe: single clicks until two of them agree on how far one click
// moves the page (weak evidence, from repeated rows or a page still moving,
// is probed again). Every probe frame that moved is kept. False when the run
// ends here (`early` holds its outcome).
bool AutoScrollCapture::probe(Run &run, std::optional<ScrollOutcome<QImage>> &early) {
    std::vector<WheelTravel::Probe> &probes = run.probes;
    bool retried = false;
    int stillAfterMove = 0;  // probe clicks in a row that moved nothing once the page had moved
    int pending = 0;         // clicks since the last kept frame
    for (int attempt = 0; attempt < 5 && !run.perClick; ++attempt) {
        scroll(run, 1);
        ++pending;
        pause(run, 60);
        const Settled s = settle(run);
        if (s.image.isNull()) {
            run.stopReason = QStringLiteral("capture failed at frame %1").arg(run.frames.size());
            return true;
        }
        const WheelTravel::Evidence e = WheelTravel::measure(run.lastRows, rowsOf(s.image));
        if (e.kind == WheelTravel::Evidence::Kind::unmoved) {
            if (run.frames.size() > 1) {
                // A page shorter than two clicks, or one slow to take the
                // click: the end only when a further click changes nothing.
                if (++stillAfterMove < 2) continue;
                run.stopReason = QStringLiteral("reached bottom while probing");
                return true;
            }
            if (!retried) {
                // A page may take a moment to take the first wheel click.
                log(QStringLiteral("no movement after the probe scroll — trying once more"));
                retried = true;
                pause(run, 300);
                continue;
            }
            const double d = FrameComparison::imageDifference(run.last, s.image);
            log(QString::asprintf("probe diff %.2f — page did not scroll; ", d) +
                (run.request.allowFallback ? QStringLiteral("falling back to manual")
                                           : QStringLiteral("capturing a single screen")));
            if (run.request.allowFallback) {
                early = ScrollCaptureError{QStringLiteral("Switching to manual scroll…"), true};
            } else {
                run.frames.resize(1);
                run.travels.resize(1);
                run.known.resize(1);
                run.untilEnd.resize(1);
                run.evidence.resize(1);
                run.sent.resize(1);
                run.settledFrames.resize(1);
                early = finish(run);
            }
            return false;
        }
        QStringList travels;
        for (int t : e.travels) travels << QString::number(t);
        log(QStringLiteral("probe %1: %2 click(s), %3 travel(s) fit: %4%5")
                .arg(probes.size() + 1)
                .arg(pending)
                .arg(e.travels.size())
                .arg(travels.mid(0, 6).join(QLatin1Char(' ')))
                .arg(s.settled ? QString() : QStringLiteral(" (the page did not settle)")));
        probes.push_back({pending, e});
        stillAfterMove = 0;
        if (const auto per = WheelTravel::pixelsPerClick(probes)) run.perClick = *per;
        const auto decision =
            WheelTravel::decide(e, run.perClick ? std::optional<int>(run.perClick * pending) : std::nullopt, false);
        pending = 0;
        if (!keep(run, s.image, {e, decision, probes.back().clicks, s.settled})) return true;
    }
    if (!run.perClick) {
        // No two probes agree: step one click at a time, each placed by its rows.
        log(QStringLiteral("probe — the page's travel per wheel click is not clear; scrolling one click at a time"));
        run.clicks = 1;
        return true;
    }
    redecide(run);
    planSteps(run);
    if (run.clicks == 0) {
        // One click moves the page further than the selection shows: no two
        // frames would share a row.
        if (run.request.allowFallback) {
            early = ScrollCaptureError{QStringLiteral("Switching to manual scroll…"), true};
        } else {
            early = ScrollCaptureError{
                QStringLiteral("The selected area is shorter than one scroll of the page. Select a taller area, or "
                               "switch Scroll Mode to Manual in Preferences.")};
        }
        return false;
    }
    return true;
}

void AutoScrollCapture::loop(Run &run) {
    if (run.budgetFull || run.stopReason.startsWith(QLatin1String("capture failed")) ||
        run.stopReason.startsWith(QLatin1String("reached bottom")))
        return;
    int stillInPlace = 0;  // scrolls after which an animated page showed no travel
    int fruitless = 0;     // steps in a row that kept no frame
    while (int(run.frames.size()) < kMaxFrames) {
        const double started = m_world.clock.now();
        int sent = run.clicks;
        scroll(run, sent);
        pause(run, 60);
        Settled s = settle(run);
        if (s.image.isNull()) {
            run.stopReason = QStringLiteral("capture failed at frame %1").arg(run.frames.size());
            return;
        }
        // What the clicks sent so far should have moved the page (none while
        // the click's size is unknown).
        const auto command = [&run](int clicks) {
            return run.perClick ? std::optional<int>(clicks * run.perClick) : std::nullopt;
        };
        WheelTravel::Evidence e = WheelTravel::measure(run.lastRows, rowsOf(s.image), command(sent));
        if (e.kind == WheelTravel::Evidence::Kind::unmoved) {
            // The end, if scrolling further changes nothing either.
            scroll(run, run.clicks);
            pause(run, 60);
            s = settle(run);
            if (s.image.isNull()) {
                run.stopReason = QStringLiteral("capture failed at frame %1").arg(run.frames.size());
                return;
            }
            e = WheelTravel::measure(run.lastRows, rowsOf(s.image), command(sent + run.clicks));
            if (e.kind == WheelTravel::Evidence::Kind::unmoved && (s.settled || ++stillInPlace >= 3)) {
                run.stopReason = s.settled ? QStringLiteral("reached bottom (no change across two settled grabs)")
                                           : QStringLiteral("reached bottom (nothing moved but an animation)");
                return;
            }
            sent += run.clicks;
        }
        // No rows in common: the page moved further than planned (or its rows
        // changed). Take the clicks back one at a time until the frames
        // overlap again.
        while (e.kind == WheelTravel::Evidence::Kind::none && e.hasContent && sent > 1) {
            scroll(run, -1);
            --sent;
            pause(run, 60);
            s = settle(run);
            if (s.image.isNull()) {
                run.stopReason = QStringLiteral("capture failed at frame %1").arg(run.frames.size());
                return;
            }
            e = WheelTravel::measure(run.lastRows, rowsOf(s.image), command(sent));
            log(QStringLiteral("  no rows in common — stepped back to %1 click(s)").arg(sent));
        }
        const int commanded = sent * run.perClick;
        const auto d =
            WheelTravel::decide(e, run.perClick ? std::optional<int>(commanded) : std::nullopt, run.confirmed >= 2);
        const bool certain = d.certain && s.settled && d.travel && *d.travel > 0;
        // Confirmed only by rows that single the travel out, not by the
        // command picking among travels the rows allow.
        if (d.travel && *d.travel == commanded && e.kind == WheelTravel::Evidence::Kind::unique) ++run.confirmed;
        if (!run.perClick && e.kind != WheelTravel::Evidence::Kind::unmoved) learnClick(run, {sent, e});
        QStringList fits;
        for (int t : e.travels) fits << QString::number(t);
        log(QStringLiteral("frame %1: travel %2px, commanded %3px, rows fit [%4] — %5%6, ")
                .arg(run.frames.size() + 1)
                .arg(d.travel ? QString::number(*d.travel) : QStringLiteral("?"))
                .arg(run.perClick ? QString::number(commanded) : QStringLiteral("?"))
                .arg(fits.mid(0, 6).join(QLatin1Char(' ')))
                .arg(d.why)
                .arg(certain ? QString() : QStringLiteral(" (NOT CONFIDENT)")) +
            ms(m_world.clock.now() - started));
        if (e.kind == WheelTravel::Evidence::Kind::unmoved) {
            // Back where the last frame was (an animation, or clicks taken
            // back): scroll on, but not forever.
            if (++fruitless >= 3) {
                run.stopReason = QStringLiteral("the page's movement could not be followed");
                return;
            }
            continue;
        }
        fruitless = 0;
        if (!keep(run, s.image, {e, d, sent, s.settled})) return;
    }
}

// Whole clicks per step, from the measured click and the band between the
// fixed bars the frames so far show.
void AutoScrollCapture::planSteps(Run &run) {
    const int cap = StickyBands::cap(run.frames);
    const int header = StickyBands::fixedRows(run.frames, StickyBands::StickyEdge::top, cap);
    const int footer = StickyBands::fixedRows(run.frames, StickyBands::StickyEdge::bottom, cap);
    const int band = std::max(1, run.frameHeight - header - footer);
    run.clicks = WheelTravel::clicksPerStep(run.perClick, band);
    log(QStringLiteral("probe — %1px per wheel click, %2 click(s) per step (band %3px of %4px, overlap at least %5px)")
            .arg(run.perClick)
            .arg(run.clicks)
            .arg(band)
            .arg(run.frameHeight)
            .arg(WheelTravel::minimumOverlap(band)));
}

// Steps placed before the click's size was known: the known click, times the
// clicks each step sent, picks among the travels its rows allowed.
void AutoScrollCapture::redecide(Run &run) {
    for (size_t i = 1; i < run.frames.size(); ++i) {
        if (run.known[i] || run.sent[i] <= 0) continue;
        const int commanded = run.perClick * run.sent[i];
        const auto d = WheelTravel::decide(run.evidence[i], commanded, run.confirmed >= 2);
        if (d.travel) run.travels[i] = *d.travel;
        if (d.certain && run.settledFrames[i] && d.travel && *d.travel > 0) {
            run.known[i] = d.travel;
            run.untilEnd[i] = d.untilEnd;
        }
        if (d.travel == commanded && run.evidence[i].kind == WheelTravel::Evidence::Kind::unique) ++run.confirmed;
    }
}

// One more step of known clicks as evidence of the click's size; once the
// steps agree on one size, the steps so far are placed with it.
void AutoScrollCapture::learnClick(Run &run, const WheelTravel::Probe &step) {
    run.probes.push_back(step);
    const auto per = WheelTravel::pixelsPerClick(run.probes);
    if (!per) return;
    run.perClick = *per;
    log(QStringLiteral("  the steps agree on %1px per wheel click").arg(run.perClick));
    redecide(run);
    planSteps(run);
    run.clicks = std::max(1, run.clicks);
}

// Rows that repeat down the whole page hide the click's size until something
// unique comes into view, often only the page's end. There, one click back up
// moves the page by a whole click (the last step may have moved less): its
// rows tell the size, and the page is scrolled down again.
void AutoScrollCapture::learnClickAtEnd(Run &run) {
    if (run.perClick || run.frames.size() < 2) return;
    scroll(run, -1);
    pause(run, 60);
    const Settled back = settle(run);
    if (!back.image.isNull() && back.settled) {
        const WheelTravel::Evidence e = WheelTravel::measure(rowsOf(back.image), run.lastRows);
        if (e.kind != WheelTravel::Evidence::Kind::unmoved) learnClick(run, {1, e});
    }
    scroll(run, 1);
    if (!run.perClick) log(QStringLiteral("  the page's travel per wheel click stayed unclear to its end"));
}

// After a kept frame: start a fit of the last three frames when their
// travels agree, and take a fit that has finished. The model gives the
// stitcher the page's fixed bands; the steps come from the measured clicks.
void AutoScrollCapture::modelStep(Run &run) {
    if (run.settled) return;
    const size_t n = run.frames.size();
    const auto &slot = run.slot;
    if (!slot->inFlight && n >= 4 && run.travels[n - 1] > 0 && run.travels[n - 2] == run.travels[n - 1]) {
        slot->inFlight = true;
        run.fitDistance = run.travels[n - 1];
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
    log(QStringLiteral("motion model — could not read the page's motion after %1 attempts; falling back to the "
                       "measured travels and row-similarity bars")
            .arg(run.attempts));
    run.settled = true;
}

void AutoScrollCapture::adopt(Run &run, const std::optional<PageMotionModel> &model, bool afterCapture) {
    const double ratio = double(model->scrollDelta) / double(run.fitDistance);
    run.model = model;
    run.settled = true;
    QString line =
        QStringLiteral("motion model — ") + model->summary() + QString::asprintf(", travel %.2f× measured", ratio);
    if (afterCapture)
        line += QStringLiteral(" (finished after capture)");
    else if (run.attempts > 1)
        line += QStringLiteral(" (attempt %1)").arg(run.attempts);
    log(line);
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

ScrollOutcome<QImage> AutoScrollCapture::finish(Run &run) {
    const int n = int(run.frames.size());
    if (n == 0) return ScrollCaptureError{QStringLiteral("No frames were captured. Try selecting a scrollable area.")};
    if (run.progress) run.progress(n, n);
    // Every kept frame but the last was followed by one that moved: the page
    // had not ended there, so its step moved as commanded. The last step may
    // have stopped short at the page's end by a whole number of the rows'
    // repeats, which the rows can't tell from the command.
    if (n > 1 && run.untilEnd[size_t(n - 1)] && run.known[size_t(n - 1)]) {
        log(QStringLiteral("  last step: the command picked %1px among travels the rows allowed, and the page "
                           "may have ended during it — not certain")
                .arg(*run.known[size_t(n - 1)]));
        run.known[size_t(n - 1)].reset();
    }
    auto result = StitchPipeline::finishAuto(run.frames, run.travels, 1.0, run.frameHeight, run.model, run.scale(), {},
                                             run.known);
    if (!result) return result.error();
    if (run.report) {
        run.report->frames = n;
        run.report->pixelsPerClick = run.perClick;
        run.report->stopReason = run.stopReason;
        run.report->uncertainSeams = result.value().uncertainSeams;
        run.report->seams = result.value().seams;
    }
    // A seam is uncertain when the stitcher could not place it, or when it
    // placed it where the capture itself could not tell the travel.
    int uncertain = 0;
    for (const StitchSeamReport &seam : result.value().seams) {
        const size_t i = size_t(seam.frameIndex);
        const bool capturerSure = i < run.known.size() && run.known[i].has_value();
        const bool certain = seam.seam.isCertain() && capturerSure;
        uncertain += !certain;
        if (run.report) run.report->certainSeams.push_back(certain);
    }
    if (run.report) run.report->uncertainSeams = uncertain;
    QImage image = result.value().image;
    const QSizeF points = QSizeF(image.size()) / (image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0);
    log(QStringLiteral("scroll snip complete in ") + ms(m_world.clock.now() - run.request.snipStart) +
        QStringLiteral(" — %1×%2pt / ").arg(toIntClamped(points.width())).arg(toIntClamped(points.height())) +
        ScrollStitcher::pixelDescription(image));
    // A run that stopped before the page's end (the frame or memory cap, a
    // failed grab) delivers what it has, and says so.
    const bool reachedEnd = run.stopReason.startsWith(QLatin1String("reached bottom"));
    if (!reachedEnd && n > 1) {
        log(QStringLiteral("scroll snip stopped before the end of the page — ") + run.stopReason);
        image.setText(QStringLiteral("Comment"), QStringLiteral("Scroll Snip: stopped before the end of the page"));
        ScrollOutcome<QImage> outcome(std::move(image));
        outcome.setNotice(uncertain > 0 ? kNotConfident + QLatin1Char(' ') + kStoppedEarly : kStoppedEarly);
        return outcome;
    }
    if (uncertain == 0) return image;
    // Delivered, but not as a plain result: the user is told, and the image
    // carries the same word in its file.
    log(QStringLiteral("scroll snip NOT CONFIDENT — %1 of %2 seams could not be placed with certainty")
            .arg(uncertain)
            .arg(n - 1));
    image.setText(QStringLiteral("Comment"),
                  QStringLiteral("Scroll Snip: %1 seam(s) could not be placed with certainty").arg(uncertain));
    ScrollOutcome<QImage> outcome(std::move(image));
    outcome.setNotice(kNotConfident);
    return outcome;
}
