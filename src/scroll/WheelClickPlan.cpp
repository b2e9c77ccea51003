#include "scroll/WheelClickPlan.h"

#include "scroll/AutoScrollFrames.h"
#include "scroll/ScrollbarGauge.h"
#include "scroll/StickyBands.h"
#include "support/AppLog.h"

#include <cstdlib>

std::optional<int> WheelClickPlan::command(int clicks) const {
    return m_perClick ? std::optional<int>(clicks * m_perClick) : std::nullopt;
}

// Confirmed only by rows that single the travel out, not by the command
// picking among travels the rows allow.
void WheelClickPlan::countConfirmation(const WheelTravel::Decision &d, const WheelTravel::Evidence &e, int commanded) {
    if (d.travel && *d.travel == commanded && e.kind == WheelTravel::Evidence::Kind::unique) ++m_confirmed;
}

WheelTravel::Decision WheelClickPlan::decide(const WheelTravel::Evidence &e, int clicks) {
    const auto d = WheelTravel::decide(e, command(clicks), commandConfirmed());
    countConfirmation(d, e, clicks * m_perClick);
    return d;
}

bool WheelClickPlan::addProbe(const WheelTravel::Probe &step) {
    m_probes.push_back(step);
    const auto per = WheelTravel::pixelsPerClick(m_probes);
    if (per) m_perClick = *per;
    return per.has_value();
}

void WheelClickPlan::learnClick(const WheelTravel::Probe &step, AutoScrollFrames &frames) {
    if (!addProbe(step)) return;
    logg(LogArea::capture, QStringLiteral("  the steps agree on %1px per wheel click").arg(m_perClick));
    // The step that settled the size is not kept yet: rows of its own that
    // single out the travel its clicks give confirm the command as a kept
    // frame's do, so that plain steps before it can lean on the command.
    const WheelTravel::Evidence &e = step.evidence;
    m_confirmed += e.kind == WheelTravel::Evidence::Kind::unique && !e.travels.empty() &&
                   std::abs(e.travels.front() - m_perClick * step.clicks) <= 1;
    redecide(frames);
    planSteps(frames);
    m_clicks = std::max(1, m_clicks);
}

bool WheelClickPlan::learnClickFromScrollbar(const AutoScrollFrames &frames) {
    if (m_perClick || frames.count() < 2) return false;
    // From the first frame whose thumb compares with the last one's (a
    // thumb pressed against the bar's end can read differently).
    const auto &last = frames.lastThumb();
    const std::vector<int> candidates = WheelTravel::perClickCandidates(m_probes);
    if (!last || candidates.empty()) return false;
    const auto &placements = frames.placements();
    std::optional<double> read;
    int clicks = 0;
    for (size_t i = 0; i + 1 < placements.size() && !read; ++i) {
        if (placements[i].thumb) read = ScrollbarGauge::travel(*placements[i].thumb, *last);
        if (!read) continue;
        for (size_t j = i + 1; j < placements.size(); ++j) clicks += placements[j].sent;
    }
    if (clicks <= 0 || !read) return false;
    const double perClick = *read / clicks;
    const double tolerance = ScrollbarGauge::tolerance(*last, *read) / clicks;
    const auto picked = ScrollbarGauge::pick(candidates, perClick, tolerance);
    logg(LogArea::capture, QStringLiteral("  the scrollbar moved %1px over %2 click(s): %3px ± %4 per click — %5")
                               .arg(qRound(*read))
                               .arg(clicks)
                               .arg(qRound(perClick))
                               .arg(qRound(tolerance))
                               .arg(picked ? QStringLiteral("%1px fits the rows").arg(*picked)
                                           : QStringLiteral("no one size the rows allow is clearly closest")));
    if (!picked) return false;
    m_perClick = *picked;
    // The scrollbar watched the clicks move the page by this much: evidence
    // of the command that counts as one confirmation, as a step whose rows
    // single out the commanded travel does.
    ++m_confirmed;
    return true;
}

// Frames the rows placed by themselves confirm the command first (when that
// is what their rows singled out), so that plain steps taken before them can
// lean on the confirmed command too.
void WheelClickPlan::redecide(AutoScrollFrames &frames) {
    for (size_t i = 1; i < size_t(frames.count()); ++i) {
        const AutoScrollFrames::Placement &placement = frames.placements()[i];
        m_confirmed += placement.known && placement.sent > 0 &&
                       placement.evidence.kind == WheelTravel::Evidence::Kind::unique &&
                       std::abs(*placement.known - m_perClick * placement.sent) <= 1;
    }
    for (size_t i = 1; i < size_t(frames.count()); ++i) {
        const AutoScrollFrames::Placement &placement = frames.placements()[i];
        if (placement.known || placement.sent <= 0) continue;
        const int commanded = m_perClick * placement.sent;
        // Rows that agreed at no travel are measured again with the command,
        // which they could not be checked against while the click's size was
        // unknown (plain rows may line up with it).
        // Plain frames that look the same were kept because the scrollbar
        // said the page moved (by whole repeats): measured again they look
        // unmoved, and stay a step that moved.
        WheelTravel::Evidence evidence = placement.evidence;
        if (evidence.kind == WheelTravel::Evidence::Kind::none) {
            evidence = WheelTravel::measure(AutoScrollFrames::rowsOf(frames.image(int(i) - 1)),
                                            AutoScrollFrames::rowsOf(frames.image(int(i))), commanded);
            WheelTravel::movedByWholeRepeats(evidence);
        }
        const auto d = WheelTravel::decide(evidence, commanded, commandConfirmed());
        frames.replace(i, d);
        countConfirmation(d, evidence, commanded);
    }
}

void WheelClickPlan::planSteps(const AutoScrollFrames &frames) {
    const int cap = StickyBands::cap(frames.source());
    const int header = StickyBands::fixedRows(frames.source(), StickyBands::StickyEdge::top, cap);
    const int footer = StickyBands::fixedRows(frames.source(), StickyBands::StickyEdge::bottom, cap);
    const int band = std::max(1, frames.frameHeight() - header - footer);
    m_clicks = WheelTravel::clicksPerStep(m_perClick, band);
    logg(LogArea::capture,
         QStringLiteral("probe — %1px per wheel click, %2 click(s) per step (band %3px of %4px, overlap at least %5px)")
             .arg(m_perClick)
             .arg(m_clicks)
             .arg(band)
             .arg(frames.frameHeight())
             .arg(WheelTravel::minimumOverlap(band)));
}
