#include "scroll/AutoScrollLoop.h"

#include "scroll/AutoScrollLog.h"
#include "scroll/AutoScrollRun.h"

#include <QStringList>

using AutoScrollLog::line;
using Kind = WheelTravel::Evidence::Kind;

bool AutoScrollLoop::scrollAndSettle(int clicks, AutoScrollDriver::Settled &settled) {
    m_run.driver.scroll(clicks);
    m_run.driver.pause(60);
    settled = m_run.driver.settle();
    if (!settled.image.isNull()) return true;
    m_run.captureFailed();
    return false;
}

// What the rows say about the step, checked against what the clicks sent so
// far should have moved the page (nothing while the click's size is unknown).
WheelTravel::Evidence AutoScrollLoop::measure(const AutoScrollDriver::Settled &settled, int sent) const {
    return WheelTravel::measure(m_run.frames.lastRows(), AutoScrollFrames::rowsOf(settled.image),
                                m_run.plan.command(sent));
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
        int sent = run.plan.clicks();
        AutoScrollDriver::Settled s;
        if (!scrollAndSettle(sent, s)) return;
        WheelTravel::Evidence e = measure(s, sent);
        if (e.kind == Kind::unmoved) {
            // The end, if scrolling further changes nothing either. Plain
            // stripes look the same after whole repeats, so frames of
            // nothing else are scrolled on a few more times first.
            int further = 0;
            do {
                if (!scrollAndSettle(run.plan.clicks(), s)) return;
                ++further;
                e = measure(s, sent + further * run.plan.clicks());
            } while (e.kind == Kind::unmoved && e.plainSame && further < kPlainLooks);
            if (e.kind == Kind::unmoved && (s.settled || ++stillInPlace >= 3)) {
                run.stopReason = s.settled ? QStringLiteral("reached bottom (no change across two settled grabs)")
                                           : QStringLiteral("reached bottom (nothing moved but an animation)");
                run.endUnsure = e.plainSame;
                if (e.plainSame) line(QStringLiteral("  the end was read from plain rows — not certain"));
                return;
            }
            sent += further * run.plan.clicks();
        }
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
        const int commanded = sent * run.plan.perClick();
        const auto d = run.plan.decide(e, sent);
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
        if (!run.keep(s.image, {e, d, sent, s.settled})) return;
    }
}

void AutoScrollLoop::logStep(int commanded, const WheelTravel::Evidence &e, const WheelTravel::Decision &d,
                             bool certain, double started) const {
    QStringList fits;
    for (int t : e.travels) fits << QString::number(t);
    line(QStringLiteral("frame %1: travel %2px, commanded %3px, rows fit [%4] — %5%6, ")
             .arg(m_run.frames.count() + 1)
             .arg(d.travel ? QString::number(*d.travel) : QStringLiteral("?"))
             .arg(m_run.plan.perClick() ? QString::number(commanded) : QStringLiteral("?"))
             .arg(fits.mid(0, 6).join(QLatin1Char(' ')))
             .arg(d.why)
             .arg(certain ? QString() : QStringLiteral(" (NOT CONFIDENT)")) +
         AutoScrollLog::ms(m_run.driver.now() - started));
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
