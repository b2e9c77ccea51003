#include "scroll/AutoScrollProbe.h"

#include "scroll/AutoScrollEnding.h"
#include "scroll/AutoScrollLog.h"
#include "scroll/AutoScrollRun.h"
#include "scroll/AutoScrollSettleCheck.h"
#include "scroll/FrameComparison.h"

#include <QStringList>

using AutoScrollLog::line;

namespace {

const QString kProbeToManual = QStringLiteral("Switching to manual scroll…");

}  // namespace

std::optional<ScrollOutcome<QImage>> AutoScrollProbe::run() {
    AutoScrollRun &run = m_run;
    AutoScrollDriver &driver = run.driver;
    bool retried = false;
    int stillAfterMove = 0;  // probe clicks in a row that moved nothing once the page had moved
    int pending = 0;         // clicks since the last kept frame
    int probes = 0;
    // The most one click was seen to move the page: a later probe that moved
    // it less may have been taken at rest on its way (frames that come late).
    std::optional<int> perClickSeen;
    bool lookLate = false, lookedLate = false;
    // The last look at a page that showed none of its clicks, where frames
    // come late, before it counts as one that does not scroll.
    bool lookLast = false, lookedLast = false;
    // Clicks before the pending one showed nothing: the desktop may have
    // lost them, or the page took them late. Such a probe is set aside
    // while later probes can tell the click's size: counted with a lost
    // click it would disagree with every later one, and the run would go
    // one click a step.
    bool unseenClicks = false;
    std::optional<WheelTravel::Probe> setAside;
    for (int attempt = 0; attempt < 5 + (setAside ? 1 : 0) + (lookedLast ? 1 : 0) && !run.plan.perClick(); ++attempt) {
        AutoScrollDriver::Settled s;
        if (lookLate || lookLast) {
            // The click may only be late: watched for, not sent again.
            s = driver.awaitLateMove(lookLast ? std::optional(AutoScrollDriver::kLastLookMs) : std::nullopt);
            lookLate = lookLast = false;
        } else {
            driver.scroll(1);
            ++pending;
            driver.pause(60);
            s = driver.settle();
        }
        if (!s.image.isNull() && perClickSeen)
            s = AutoScrollSettleCheck::untilCommanded(run, std::move(s), *perClickSeen * pending);
        else if (probes == 0)
            s = AutoScrollSettleCheck::untilHeld(run, std::move(s));
        if (s.image.isNull()) {
            run.captureFailed();
            return std::nullopt;
        }
        WheelTravel::Evidence e = WheelTravel::measure(run.frames.lastRows(), AutoScrollFrames::rowsOf(s.image));
        // Frames of nothing but plain rows, the same pixels: moved by whole
        // stripes or not at all. The page's scrollbar tells which; a frame
        // it says moved is kept (its travel is placed once the click's size
        // is known), else the clicks count towards the next probe.
        if (e.plainSame && scrollbarMoved(s)) WheelTravel::movedByWholeRepeats(e);
        if (e.plainSame && run.frames.count() > 1) continue;
        if (e.kind == WheelTravel::Evidence::Kind::unmoved) {
            unseenClicks = true;
            if (run.frames.count() > 1) {
                // A page shorter than two clicks, or one slow to take the
                // click: the end only when a further click changes nothing.
                if (++stillAfterMove < 2) continue;
                run.stopReason = QStringLiteral("reached bottom while probing");
                return std::nullopt;
            }
            if (!lookedLate && driver.framesComeLate()) {
                line(
                    QStringLiteral("no movement after the probe scroll — watching for it longer (frames may come "
                                   "late)"));
                lookedLate = lookLate = true;
                continue;
            }
            if (!retried) {
                // A page may take a moment to take the first wheel click.
                line(QStringLiteral("no movement after the probe scroll — trying once more"));
                retried = true;
                driver.pause(300);
                continue;
            }
            if (!lookedLast && driver.framesComeLate()) {
                line(QStringLiteral("no movement after the second try either — watching up to %1ms more before "
                                    "taking the page as one that does not scroll")
                         .arg(AutoScrollDriver::kLastLookMs));
                lookedLast = lookLast = true;
                continue;
            }
            return pageDidNotScroll(s.image);
        }
        QStringList travels;
        for (int t : e.travels) travels << QString::number(t);
        line(QStringLiteral("probe %1: %2 click(s), %3 travel(s) fit: %4%5")
                 .arg(++probes)
                 .arg(pending)
                 .arg(e.travels.size())
                 .arg(travels.mid(0, 6).join(QLatin1Char(' ')))
                 .arg(s.settled ? QString() : QStringLiteral(" (the page did not settle)")));
        const int clicks = pending;
        if (e.kind == WheelTravel::Evidence::Kind::unique && !e.travels.empty() && !e.layoutShifted)
            perClickSeen = std::max(perClickSeen.value_or(0), e.travels.front() / clicks);
        if (e.layoutShifted) {
            // The page's own change moved it further than the clicks did:
            // the step is placed, the click's size is left to other probes.
            line(QStringLiteral("  the page's layout changed during this probe — it places the frame, not the click"));
            WheelTravel::Evidence unsized = e;
            unsized.kind = WheelTravel::Evidence::Kind::none;
            unsized.travels.clear();
            run.plan.addProbe({clicks, unsized});
        } else if (clicks > 1 && unseenClicks && !setAside) {
            line(
                QStringLiteral("  clicks before the last showed nothing — this probe is set aside while later ones "
                               "can tell the click's size"));
            setAside = WheelTravel::Probe{clicks, e};
        } else {
            run.plan.addProbe({clicks, e});
        }
        unseenClicks = false;
        stillAfterMove = 0;
        const auto decision = WheelTravel::decide(e, run.plan.command(clicks), false);
        pending = 0;
        if (!run.keep(s.image, {e, decision, clicks, s.settled, s.thumb})) return std::nullopt;
    }
    if (setAside && !run.plan.perClick()) run.plan.addProbe(*setAside);
    return plan();
}

bool AutoScrollProbe::scrollbarMoved(const AutoScrollDriver::Settled &settled) const {
    const auto &before = m_run.frames.lastThumb();
    return before && settled.thumb && ScrollbarGauge::moved(*before, *settled.thumb);
}

std::optional<ScrollOutcome<QImage>> AutoScrollProbe::pageDidNotScroll(const QImage &grab) {
    AutoScrollRun &run = m_run;
    const double d = FrameComparison::imageDifference(run.frames.last(), grab);
    line(QString::asprintf("probe diff %.2f — page did not scroll; ", d) +
         (run.request.allowFallback ? QStringLiteral("falling back to manual")
                                    : QStringLiteral("capturing a single screen")));
    if (run.request.allowFallback) return ScrollOutcome<QImage>(ScrollCaptureError{kProbeToManual, true});
    run.frames.keepOnlyFirst();
    run.stopReason = QStringLiteral("the page did not scroll");
    return AutoScrollEnding(run).finish();
}

std::optional<ScrollOutcome<QImage>> AutoScrollProbe::plan() {
    AutoScrollRun &run = m_run;
    if (!run.plan.perClick()) run.plan.learnClickFromScrollbar(run.frames);
    if (!run.plan.perClick()) {
        // No two probes agree: step one click at a time, each placed by its rows.
        line(QStringLiteral("probe — the page's travel per wheel click is not clear; scrolling one click at a time"));
        run.plan.setClicks(1);
        return std::nullopt;
    }
    run.plan.redecide(run.frames);
    run.plan.planSteps(run.frames);
    if (run.plan.clicks() > 0) return std::nullopt;
    // One click moves the page further than the selection shows: no two
    // frames would share a row.
    if (run.request.allowFallback) return ScrollOutcome<QImage>(ScrollCaptureError{kProbeToManual, true});
    return ScrollOutcome<QImage>(ScrollCaptureError{
        QStringLiteral("The selected area is shorter than one scroll of the page. Select a taller area, or "
                       "switch Scroll Mode to Manual in Preferences.")});
}
