#include "scroll/WheelClickPlan.h"

#include "scroll/AutoScrollFrames.h"
#include "scroll/StickyBands.h"
#include "support/AppLog.h"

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
    redecide(frames);
    planSteps(frames);
    m_clicks = std::max(1, m_clicks);
}

void WheelClickPlan::redecide(AutoScrollFrames &frames) {
    for (size_t i = 1; i < size_t(frames.count()); ++i) {
        const AutoScrollFrames::Placement &placement = frames.placements()[i];
        if (placement.known || placement.sent <= 0) continue;
        const int commanded = m_perClick * placement.sent;
        const auto d = WheelTravel::decide(placement.evidence, commanded, commandConfirmed());
        const WheelTravel::Evidence evidence = placement.evidence;
        frames.replace(i, d);
        countConfirmation(d, evidence, commanded);
    }
}

void WheelClickPlan::planSteps(const AutoScrollFrames &frames) {
    const int cap = StickyBands::cap(frames.images());
    const int header = StickyBands::fixedRows(frames.images(), StickyBands::StickyEdge::top, cap);
    const int footer = StickyBands::fixedRows(frames.images(), StickyBands::StickyEdge::bottom, cap);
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
