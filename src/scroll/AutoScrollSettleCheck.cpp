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

}  // namespace

AutoScrollDriver::Settled untilCommanded(AutoScrollRun &run, AutoScrollDriver::Settled settled,
                                         std::optional<int> commanded) {
    if (!commanded || *commanded <= 0 || run.frames.count() == 0 || !run.driver.framesComeLate()) return settled;
    // A few rounds at most: a page that keeps creeping on is left to the
    // frame loop's own checks.
    for (int round = 0; round < 3 && !settled.image.isNull(); ++round) {
        const WheelTravel::Evidence e =
            WheelTravel::measure(run.frames.lastRows(), AutoScrollFrames::rowsOf(settled.image), *commanded);
        if (!shortOf(e, *commanded)) return settled;
        AutoScrollLog::line(QStringLiteral("  the page moved %1px of %2px so far — watched for longer (its frames may "
                                           "come late)")
                                .arg(e.travels.front())
                                .arg(*commanded));
        AutoScrollDriver::Settled again = run.driver.settleLonger();
        if (again.image.isNull() || again.image == settled.image) return again.image.isNull() ? again : settled;
        settled = std::move(again);
    }
    return settled;
}

}  // namespace AutoScrollSettleCheck
