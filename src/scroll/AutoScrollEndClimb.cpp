#include "scroll/AutoScrollEndClimb.h"

#include "scroll/AutoScrollLog.h"
#include "scroll/AutoScrollRun.h"

#include <cstdlib>
#include <optional>
#include <vector>

using AutoScrollLog::line;
using Kind = WheelTravel::Evidence::Kind;

namespace {

// Where `rows` lies below kept frame `reference` (negative: above), when its
// rows single that out with something to compare in them. Both ways are
// asked (the match reads travels down the page, the older frame first);
// where both single out a place, the one nearer `expected` counts.
std::optional<int> placedAgainst(const FrameRows &reference, const FrameRows &rows, int expected) {
    auto single = [](const WheelTravel::Evidence &e) -> std::optional<int> {
        if (e.kind == Kind::unmoved && e.hasContent && !e.plainSame) return 0;  // the kept frame's own place
        if (e.kind != Kind::unique || !e.hasContent || e.travels.size() != 1) return std::nullopt;
        return e.travels.front();
    };
    const std::optional<int> below = single(WheelTravel::measure(reference, rows));
    std::optional<int> above = single(WheelTravel::measure(rows, reference));
    if (above) above = -*above;
    if (below && above) return std::abs(*below - expected) <= std::abs(*above - expected) ? below : above;
    return below ? below : above;
}

bool plain(const FrameRows &rows) {
    for (int y = 0; y < rows.height(); ++y)
        for (int seg = 0; seg < rows.segments(); ++seg)
            if (!rows.flat(y, seg)) return false;
    return true;
}

}  // namespace

bool AutoScrollEndClimb::applies() const {
    const AutoScrollRun &run = m_run;
    if (!run.stopReason.startsWith(QLatin1String("reached bottom")) || run.endUnsure) return false;
    if (run.plan.perClick() <= 0 || !run.plan.commandConfirmed() || run.frames.count() < 3) return false;
    const AutoScrollFrames::Placement &last = run.frames.placements().back();
    // Placed with certainty by its rows: nothing to mend. Rows that fit
    // several travels (a block of identical rows) would fit several places
    // on the way back up as well: only a step whose overlap singled nothing
    // out is climbed for.
    if (last.known && !last.untilEnd) return false;
    return last.settled && last.evidence.kind == Kind::none;
}

void AutoScrollEndClimb::run() {
    if (!applies()) return;
    AutoScrollRun &run = m_run;
    const auto &placements = run.frames.placements();
    const int last = int(placements.size()) - 1;
    const int perClick = run.plan.perClick();
    const int height = run.frames.frameHeight();
    // Kept frames placed with certainty down to the frame before the last:
    // their places relative to it.
    std::vector<std::pair<int, int>> references;  // frame, rows above the frame before the last
    int above = 0;
    for (int j = last - 1; j >= 0; --j) {
        references.emplace_back(j, above);
        if (!placements[size_t(j)].known) break;
        above += placements[size_t(j)].travel;
    }
    const int guess = placements.back().travel;
    const double started = run.driver.now();
    line(QStringLiteral("  the last step was placed on plain rows (%1px) — climbing back from the page's end")
             .arg(guess));
    const int farthest = references.back().second;
    // How far off the guess may be: the whole step it was placed for.
    const int slack = placements.back().sent * perClick;
    int climbed = 0;
    std::optional<int> travel;
    std::optional<int> seen;  // what the grab before said
    QImage previous = run.frames.last();
    while (!travel && climbed < kMaxClicks) {
        run.driver.scroll(-1);
        ++climbed;
        run.driver.pause(60);
        const AutoScrollDriver::Settled s = run.driver.settle();
        // A grab that failed, a page that did not hold still or did not move
        // (its top) leaves the count of clicks climbed no measure. Frames of
        // a blank stretch look the same wherever they are.
        if (s.image.isNull() || !s.settled) break;
        const FrameRows rows = AutoScrollFrames::rowsOf(s.image);
        if (s.image == previous && !plain(rows)) break;
        previous = s.image;
        // Where the grab lies below the frame before the last, as far as the
        // last step's guess goes: the kept frames that can share rows with it.
        const int estimate = guess - climbed * perClick;
        if (estimate + farthest + slack <= -height) break;  // above every kept frame it could meet
        for (const auto &[frame, offset] : references) {
            const int expected = estimate + offset;  // below `frame`
            if (std::abs(expected) >= height + slack) continue;
            const std::optional<int> at =
                placedAgainst(AutoScrollFrames::rowsOf(run.frames.image(frame)), rows, expected);
            if (!at) continue;
            const int found = *at - offset + climbed * perClick;
            line(QStringLiteral("    %1 click(s) up, the rows meet frame %2: the last step moved %3px")
                     .arg(climbed)
                     .arg(frame + 1)
                     .arg(found));
            // Two grabs in a row must agree on it: a grab taken while the
            // page was still on its way, or a chance match, does not repeat.
            if (found > 0 && seen == found) travel = found;
            seen = found;
            break;
        }
    }
    run.driver.scroll(climbed);
    run.driver.pause(60);
    run.driver.settle();
    if (travel) {
        run.frames.replace(size_t(last), {*travel, true, QStringLiteral("climbed back from the end"), false});
        line(QStringLiteral("  the last step placed at %1px (was %2px), climbed in ").arg(*travel).arg(guess) +
             AutoScrollLog::ms(run.driver.now() - started));
    } else {
        line(QStringLiteral("  no frame on the way back up met the kept frames' rows — the last step stays as it was"));
    }
}
