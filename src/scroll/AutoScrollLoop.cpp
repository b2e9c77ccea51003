#include "scroll/AutoScrollLoop.h"

#include "scroll/AutoScrollLog.h"
#include "scroll/AutoScrollRun.h"
#include "scroll/AutoScrollSettleCheck.h"
#include "scroll/ScrollbarPosition.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

using AutoScrollLog::line;
using Kind = WheelTravel::Evidence::Kind;

bool AutoScrollLoop::scrollAndSettle(int clicks, AutoScrollDriver::Settled &settled) {
    m_run.driver.scroll(clicks);
    m_run.driver.pause(60);
    settled = m_run.driver.settle();
    if (!settled.image.isNull() && clicks > 0)
        settled = AutoScrollSettleCheck::untilCommanded(m_run, settled, m_run.plan.command(clicks));
    if (!settled.image.isNull()) return true;
    m_run.captureFailed();
    return false;
}

// What the rows say about the step, checked against what the clicks sent so
// far should have moved the page (nothing while the click's size is unknown).
// Frames of nothing but plain rows that look the same moved all the same
// when the page's scrollbar moved.
WheelTravel::Evidence AutoScrollLoop::measure(const AutoScrollDriver::Settled &settled, int sent) const {
    WheelTravel::Evidence e = WheelTravel::measure(m_run.frames.lastRows(), AutoScrollFrames::rowsOf(settled.image),
                                                   m_run.plan.command(sent));
    if (e.stuckRows > 0)
        line(QStringLiteral("  the top %1 rows stopped moving while the rows below moved as commanded (an element "
                            "that sticks once scrolled to)")
                 .arg(e.stuckRows));
    const auto &before = m_run.frames.lastThumb();
    if (e.plainSame && m_run.scrollbarFollowsPage && before && settled.thumb &&
        ScrollbarGauge::moved(*before, *settled.thumb)) {
        line(QStringLiteral("  plain rows look the same, but the scrollbar moved"));
        WheelTravel::movedByWholeRepeats(e);
    }
    return e;
}

// Read against the line fitted through the thumb at the kept frames, while
// every one of them was placed with certainty; else from the two thumbs. A
// line reading well short of `commanded` was taken at the page's end, where
// the thumb stands exactly at its track's end (ScrollbarPosition::read).
std::optional<AutoScrollLoop::ScrollbarRead> AutoScrollLoop::scrollbarRead(const AutoScrollDriver::Settled &settled,
                                                                           std::optional<int> commanded) const {
    const auto &before = m_run.frames.lastThumb();
    if (!m_run.scrollbarFollowsPage || !before || !settled.thumb) return std::nullopt;
    ScrollbarPosition line(*settled.thumb);
    double y = 0;
    bool allKnown = true;
    const auto &placements = m_run.frames.placements();
    for (size_t i = 0; i < placements.size() && allKnown; ++i) {
        if (i > 0) {
            allKnown = placements[i].known.has_value();
            y += placements[i].travel;
        }
        if (allKnown && placements[i].thumb) line.add(y, *placements[i].thumb);
    }
    if (allKnown) {
        if (const auto at = line.read(*settled.thumb, false)) {
            const bool stoppedShort = commanded && at->position - y + at->tolerance < *commanded;
            if (!stoppedShort) return ScrollbarRead{at->position - y, at->tolerance, false, true};
            const auto end = line.read(*settled.thumb, true);
            return ScrollbarRead{end->position - y, end->tolerance, true, true};
        }
    }
    const auto travel = ScrollbarGauge::travel(*before, *settled.thumb);
    if (!travel) return std::nullopt;
    return ScrollbarRead{*travel, ScrollbarGauge::tolerance(*settled.thumb, *travel)};
}

// At the page's end a step moves the page less than commanded, and on rows
// too plain to single a travel out no rows agree at the command: the
// scrollbar says how far it went, and where one travel near that makes the
// whole overlap agree, that is the travel (rather than taking clicks back).
void AutoScrollLoop::stoppedShort(const AutoScrollDriver::Settled &settled, int sent, WheelTravel::Evidence &e) {
    const auto command = m_run.plan.command(sent);
    const auto read = scrollbarRead(settled, command);
    if (!read || !command || read->travel <= read->tolerance || read->travel + read->tolerance >= *command) return;
    const std::vector<int> near = WheelTravel::travelsNear(
        m_run.frames.lastRows(), AutoScrollFrames::rowsOf(settled.image), read->travel, read->tolerance);
    line(QStringLiteral("  the page moved %1±%2px of the %3px commanded (its end); rows agree at %4 travel(s) there")
             .arg(qRound(read->travel))
             .arg(qRound(read->tolerance))
             .arg(*command)
             .arg(near.size()));
    // Several travels there, the overlap at each too plain to tell them
    // apart (a blank stretch at the page's end): nothing in it says the page
    // moved further than planned, so no clicks are taken back; the scrollbar
    // places the step, not certain.
    if (near.size() > 1) e.hasContent = false;
    if (near.size() != 1) return;
    m_stepAtEnd = read->atEnd;
    e.kind = Kind::unique;
    e.travels = near;
    e.commandAgrees = false;
}

// The page's end read from plain rows is certain when the scrollbar stood
// still where the clicks would have moved its thumb a few rows.
bool AutoScrollLoop::scrollbarSaysEnd(const AutoScrollDriver::Settled &settled, int sent) const {
    const auto read = scrollbarRead(settled);
    const auto command = m_run.plan.command(sent);
    if (!read || !command || std::abs(read->travel) > read->tolerance) return false;
    return *command >= 3 * read->tolerance;
}

// The scrollbar's say on the step. Rows that single out a travel the
// scrollbar does not agree with mean it does not follow this page (a thumb
// held at its least length on a long page, a second scrollable box): it is
// not asked again.
WheelTravel::Decision AutoScrollLoop::weigh(const WheelTravel::Evidence &e, const WheelTravel::Decision &d,
                                            const AutoScrollDriver::Settled &settled, int sent) {
    const auto read = scrollbarRead(settled, m_run.plan.command(sent));
    if (!read && m_run.scrollbarFollowsPage && m_run.frames.lastThumb())
        line(settled.thumb ? QStringLiteral("  the scrollbar's thumb changed size (%1 → %2 rows on %3..%4)")
                                 .arg(m_run.frames.lastThumb()->length)
                                 .arg(settled.thumb->length)
                                 .arg(settled.thumb->barTop)
                                 .arg(settled.thumb->barBottom)
                           : QStringLiteral("  no scrollbar read after this step"));
    if (!read || e.kind == Kind::unmoved) return d;
    WheelTravel::Decision weighed = d;
    if (e.kind == Kind::unique) {
        // A reading against a line fitted on few frames can be tight; the
        // check that the scrollbar follows the page allows for a thumb row
        // at either end as well.
        const double slack = std::max(read->tolerance, ScrollbarGauge::tolerance(*settled.thumb, read->travel));
        const auto command = m_run.plan.command(sent);
        weighed = WheelTravel::withScrollbar(e, d, read->travel, read->tolerance, {}, command);
        // The rows fit the command as well as their own travel, and the
        // scrollbar sides with one of them: it follows the page.
        if (weighed.certain && !weighed.untilEnd && (!d.certain || d.untilEnd)) {
            weighed.why +=
                QStringLiteral(" [scrollbar %1±%2px]").arg(qRound(read->travel)).arg(qRound(read->tolerance));
            return weighed;
        }
        if (d.travel && std::abs(*d.travel - read->travel) > slack) {
            line(QStringLiteral("  the scrollbar read %1px where the rows say %2px — not used from here on")
                     .arg(qRound(read->travel))
                     .arg(*d.travel));
            m_run.scrollbarFollowsPage = false;
            // A scrollbar that followed every kept frame, the command and the
            // rows' travel short of both: the rows may agree one repeat of
            // the page's content short of where it is. Kept, but told.
            if (WheelTravel::repeatMayFoolRows(*d.travel, read->travel, slack, read->fromLine, command)) {
                line(
                    QStringLiteral("  the rows fall short of the command and of a scrollbar that followed every "
                                   "kept frame — they may agree one repeat of the page short"));
                WheelTravel::Decision doubted = d;
                doubted.certain = false;
                doubted.why += QStringLiteral(" [the scrollbar and the command say further]");
                return doubted;
            }
            return d;
        }
    } else {
        // Rows that single nothing out are narrowed by a reading against the
        // fitted line only: the thumb's proportions mislead where the thumb
        // is held at its least length.
        std::vector<int> near =
            e.kind == Kind::ambiguous || read->fromLine
                ? WheelTravel::travelsNear(m_run.frames.lastRows(), AutoScrollFrames::rowsOf(settled.image),
                                           read->travel, read->tolerance)
                : std::vector<int>{};
        // An overlap with nothing to compare in it (plain rows at the page's
        // end) agrees at any travel: where the rows single out fitting
        // travels with evidence, only those count.
        if (e.kind == Kind::ambiguous) {
            std::vector<int> evidenced;
            for (int t : near)
                if (std::find(e.travels.begin(), e.travels.end(), t) != e.travels.end()) evidenced.push_back(t);
            if (!evidenced.empty()) near = std::move(evidenced);
        }
        weighed = WheelTravel::withScrollbar(e, d, read->travel, read->tolerance, near);
        m_stepAtEnd = m_stepAtEnd || (read->atEnd && weighed.certain);
        if (!near.empty()) {
            QStringList travels;
            for (int t : near) travels << QString::number(t);
            weighed.why += QStringLiteral(" [rows agree near the scrollbar's travel at %1%2]")
                               .arg(travels.mid(0, 6).join(' '))
                               .arg(near.size() > 6 ? QStringLiteral(" … (%1)").arg(near.size()) : QString());
        }
    }
    weighed.why += QStringLiteral(" [scrollbar %1±%2px, thumb at %3: rows %4+%5]")
                       .arg(qRound(read->travel))
                       .arg(qRound(read->tolerance))
                       .arg(settled.thumb->centre, 0, 'f', 2)
                       .arg(settled.thumb->top)
                       .arg(settled.thumb->length);
    return weighed;
}

// A page that held still after a step's clicks, where frames come late and
// the scrollbar does not say it is at its end, while this desktop was seen
// to take longer than this step waited to show a move: watched once more,
// as long as such a move took (see AutoScrollDriver::lastLookMs()), before
// its stillness counts as the end. False when the capture failed.
bool AutoScrollLoop::lookedLast(AutoScrollDriver::Settled &s, WheelTravel::Evidence &e, int sent, double started) {
    if (!m_run.driver.framesComeLate() || !s.settled || e.plainSame || scrollbarSaysEnd(s, sent)) return true;
    const int lookMs = m_run.driver.lastLookMs();
    if (lookMs <= qRound((m_run.driver.now() - started) * 1000)) return true;
    line(QStringLiteral("  no change after %1 click(s) yet — looking again for up to %2ms (a move of this run took "
                        "that long to show)")
             .arg(sent)
             .arg(lookMs));
    s = m_run.driver.awaitLateMove(lookMs);
    if (s.image.isNull()) {
        m_run.captureFailed();
        return false;
    }
    e = measure(s, sent);
    return true;
}

void AutoScrollLoop::run() {
    AutoScrollRun &run = m_run;
    if (run.frames.full() || run.stopReason.startsWith(QLatin1String("capture failed")) ||
        run.stopReason.startsWith(QLatin1String("reached bottom")))
        return;
    int stillInPlace = 0;  // scrolls after which an animated page showed no travel
    int fruitless = 0;     // steps in a row that kept no frame
    while (run.frames.count() < AutoScrollCapture::kMaxFrames) {
        const double started = run.driver.now();
        run.driver.takeStepTimes();
        m_stepAtEnd = false;
        int sent = run.plan.clicks();
        AutoScrollDriver::Settled s;
        if (!scrollAndSettle(sent, s)) return;
        WheelTravel::Evidence e = measure(s, sent);
        if (e.kind == Kind::unmoved && !lookedLast(s, e, sent, started)) return;
        if (e.kind == Kind::unmoved) {
            // The end, if scrolling further changes nothing either. Plain
            // stripes look the same after whole repeats, so frames of
            // nothing else are scrolled on a few more times first.
            // Where frames come late the wait for a reaction already allows
            // a multiple of the slowest seen, so a page whose rows single
            // its travel out and that held still is not asked again.
            int further = 0;
            const bool askAgain = !(run.driver.framesComeLate() && s.settled && !e.plainSame);
            if (askAgain) {
                do {
                    if (!scrollAndSettle(run.plan.clicks(), s)) return;
                    ++further;
                    e = measure(s, sent + further * run.plan.clicks());
                } while (e.kind == Kind::unmoved && e.plainSame && further < kPlainLooks);
            }
            if (e.kind == Kind::unmoved && (s.settled || ++stillInPlace >= 3)) {
                run.stopReason = s.settled ? QStringLiteral("reached bottom (no change across two settled grabs)")
                                           : QStringLiteral("reached bottom (nothing moved but an animation)");
                line(QStringLiteral("  no change after %1 click(s) — checked in ").arg(sent) +
                     AutoScrollLog::ms(run.driver.now() - started));
                run.endUnsure = e.plainSame && !scrollbarSaysEnd(s, run.plan.clicks());
                if (run.endUnsure) line(QStringLiteral("  the end was read from plain rows — not certain"));
                return;
            }
            sent += further * run.plan.clicks();
        }
        if (e.kind == Kind::none) stoppedShort(s, sent, e);
        // No rows in common: the page moved further than planned (or its rows
        // changed). Take the clicks back one at a time until the frames
        // overlap again. Rows too plain to single out a travel that line up
        // with the confirmed command are no sign of that.
        while (e.kind == Kind::none && e.hasContent && !(e.commandAgrees && run.plan.commandConfirmed()) && sent > 1) {
            --sent;
            if (!scrollAndSettle(-1, s)) return;
            e = measure(s, sent);
            line(QStringLiteral("  no rows in common — stepped back to %1 click(s)").arg(sent));
        }
        // The planned step overshot the rows the frames share (bars whose
        // shade or border reaches further over the page than the probe's
        // frames showed): later steps take the clicks that kept an overlap,
        // so no step is sent too far and taken back, and no seam is left
        // with a sliver of overlap on the steps that happened to line up.
        if (sent < run.plan.clicks() && e.kind != Kind::none && e.kind != Kind::unmoved) {
            run.plan.setClicks(sent);
            line(QStringLiteral("  steps of %1 click(s) from here on").arg(sent));
        }
        // No rows agree, yet the scrollbar stood still: the frame shows the
        // page where the last one did, drawn differently (a page that ends a
        // fraction of a pixel down is drawn anew at each stop there). Keeping
        // it would place the same rows again; it counts as a step without
        // travel, and a page that keeps doing so ends the run.
        if (e.kind == Kind::none && e.hasContent && scrollbarSaysEnd(s, sent)) {
            line(QStringLiteral("  no rows agree but the scrollbar did not move — the frame is not kept"));
            if (++fruitless >= 3) {
                run.stopReason = QStringLiteral("the page's movement could not be followed");
                return;
            }
            continue;
        }
        const int commanded = sent * run.plan.perClick();
        const auto d = weigh(e, run.plan.decide(e, sent), s, sent);
        const bool certain = d.certain && s.settled && d.travel && *d.travel > 0;
        if (!run.plan.perClick() && e.kind != Kind::unmoved) run.plan.learnClick({sent, e}, run.frames);
        logStep(commanded, e, d, certain, started);
        if (e.kind == Kind::unmoved) {
            // Back where the last frame was (an animation, or clicks taken
            // back): scroll on, but not forever.
            if (++fruitless >= 3) {
                run.stopReason = QStringLiteral("the page's movement could not be followed");
                return;
            }
            continue;
        }
        fruitless = 0;
        // A frame placed by a reading at the page's end, and the page moved
        // on after all: that reading stood for no end.
        if (m_lastKeptAtEnd) {
            line(QStringLiteral("  the page moved on after a step placed at its end — that step is not certain"));
            run.frames.doubtLast();
        }
        m_lastKeptAtEnd = m_stepAtEnd && certain;
        if (!run.keep(s.image, {e, d, sent, s.settled, s.thumb})) return;
    }
}

void AutoScrollLoop::logStep(int commanded, const WheelTravel::Evidence &e, const WheelTravel::Decision &d,
                             bool certain, double started) const {
    QStringList fits;
    for (int t : e.travels) fits << QString::number(t);
    const AutoScrollDriver::StepTimes times = m_run.driver.takeStepTimes();
    line(QStringLiteral("frame %1: travel %2px, commanded %3px, rows fit [%4] — %5%6, ")
             .arg(m_run.frames.count() + 1)
             .arg(d.travel ? QString::number(*d.travel) : QStringLiteral("?"))
             .arg(m_run.plan.perClick() ? QString::number(commanded) : QStringLiteral("?"))
             .arg(fits.mid(0, 6).join(QLatin1Char(' ')))
             .arg(d.why)
             .arg(certain ? QString() : QStringLiteral(" (NOT CONFIDENT)")) +
         AutoScrollLog::ms(m_run.driver.now() - started) + QStringLiteral(" (clicks sent in ") +
         AutoScrollLog::ms(times.clicks) +
         (times.moved ? QStringLiteral(", moved ") + AutoScrollLog::ms(*times.moved) + QStringLiteral(" after")
                      : QString()) +
         (times.lastChange ? QStringLiteral(", last change at ") + AutoScrollLog::ms(*times.lastChange) : QString()) +
         (times.quiet ? QStringLiteral(", quiet at ") + AutoScrollLog::ms(*times.quiet) : QString()) +
         QStringLiteral(")"));
}

void AutoScrollLoop::learnClickAtEnd() {
    AutoScrollRun &run = m_run;
    if (run.plan.perClick() || run.frames.count() < 2) return;
    run.driver.scroll(-1);
    run.driver.pause(60);
    const AutoScrollDriver::Settled back = run.driver.settle();
    if (!back.image.isNull() && back.settled) {
        const WheelTravel::Evidence e =
            WheelTravel::measure(AutoScrollFrames::rowsOf(back.image), run.frames.lastRows());
        if (e.kind != Kind::unmoved) run.plan.learnClick({1, e}, run.frames);
    }
    run.driver.scroll(1);
    if (!run.plan.perClick()) line(QStringLiteral("  the page's travel per wheel click stayed unclear to its end"));
}
