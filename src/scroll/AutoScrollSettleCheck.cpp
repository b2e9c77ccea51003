#include "scroll/AutoScrollSettleCheck.h"

#include "scroll/AutoScrollLog.h"
#include "scroll/AutoScrollRun.h"

#include <algorithm>

namespace AutoScrollSettleCheck {

namespace {

// Every travel the rows allow falls short of the command.
bool shortOf(const WheelTravel::Evidence &e, int commanded) {
    using Kind = WheelTravel::Evidence::Kind;
    if (e.kind != Kind::unique && e.kind != Kind::ambiguous) return false;
    return !e.travels.empty() && *std::max_element(e.travels.begin(), e.travels.end()) < commanded - 1;
}

// Watches `settled` once more for the longer stillness; logs the watch.
// True when the page moved on (`settled` then the new grab).
bool watchedOn(AutoScrollRun &run, AutoScrollDriver::Settled &settled,
               AutoScrollDriver::Stillness basis = AutoScrollDriver::Stillness::pausesAndMoves) {
    const double watchFrom = run.driver.now();
    const int stillness = run.driver.longStillnessMs(basis);
    AutoScrollDriver::Settled again = run.driver.settleLonger(basis);
    const bool moved = !again.image.isNull() && again.image != settled.image;
    const QString basedOn = basis == AutoScrollDriver::Stillness::pausesOnly
                                ? QStringLiteral("longest pause %1ms").arg(run.driver.longestPauseMs())
                                : QStringLiteral("longest pause %1ms, slowest recent reaction %2ms")
                                      .arg(run.driver.longestPauseMs())
                                      .arg(qRound(run.driver.slowestRecentReaction().value_or(0) * 1000));
    AutoScrollLog::line(QStringLiteral("    watched %1 for %2ms of stillness (%3) — %4")
                            .arg(AutoScrollLog::ms(run.driver.now() - watchFrom))
                            .arg(stillness)
                            .arg(basedOn, moved ? QStringLiteral("it moved on") : QStringLiteral("it held still")));
    if (again.image.isNull()) {
        settled = std::move(again);
        return false;
    }
    if (moved) settled = std::move(again);
    return moved;
}

}  // namespace

bool farShortMidPage(const WheelTravel::Evidence &e, int commanded, const std::optional<ScrollbarGauge::Thumb> &thumb) {
    if (!shortOf(e, commanded) || !thumb || thumb->bar() <= 0) return false;
    return thumb->barBottom - (thumb->top + thumb->length) > thumb->bar() / 4;
}

AutoScrollDriver::Settled untilHeld(AutoScrollRun &run, AutoScrollDriver::Settled settled) {
    if (settled.image.isNull() || run.frames.count() == 0 || !run.driver.framesComeLate()) return settled;
    if (WheelTravel::measure(run.frames.lastRows(), AutoScrollFrames::rowsOf(settled.image)).kind ==
        WheelTravel::Evidence::Kind::unmoved)
        return settled;
    AutoScrollLog::line(QStringLiteral("  the first probe — watched for longer (its frames may come late)"));
    for (int round = 0; round < 3 && watchedOn(run, settled, AutoScrollDriver::Stillness::pausesOnly);) ++round;
    return settled;
}

AutoScrollDriver::Settled untilCommanded(AutoScrollRun &run, AutoScrollDriver::Settled settled,
                                         std::optional<int> commanded) {
    if (!commanded || *commanded <= 0 || run.frames.count() == 0) return settled;
    const bool late = run.driver.framesComeLate();
    // A few rounds at most: a page that keeps creeping on is left to the
    // frame loop's own checks.
    for (int round = 0; round < 3 && !settled.image.isNull(); ++round) {
        const WheelTravel::Evidence e =
            WheelTravel::measure(run.frames.lastRows(), AutoScrollFrames::rowsOf(settled.image), *commanded);
        // Where each grab reads the screen, a short step is taken as it
        // stands unless its rows fit the command as well (plain rows where
        // the command's overlap lies): the confirmed click would then pick
        // the command over what the frame shows, and a browser under load
        // can hold its smooth scrolling still on the way for longer than
        // the settle's stillness.
        const bool midPage = farShortMidPage(e, *commanded, settled.thumb);
        if (!shortOf(e, *commanded) || (!late && !e.commandAgrees && !midPage)) return settled;
        AutoScrollLog::line(QStringLiteral("  the page moved %1px of %2px so far — watched for longer (%3)")
                                .arg(e.travels.front())
                                .arg(*commanded)
                                .arg(late              ? QStringLiteral("its frames may come late")
                                     : e.commandAgrees ? QStringLiteral("the rows fit the command as well")
                                                       : QStringLiteral("the scrollbar is far from its end")));
        if (!watchedOn(run, settled)) return settled;
    }
    return settled;
}

}  // namespace AutoScrollSettleCheck
