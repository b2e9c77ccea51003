#include "scroll/AutoScrollFrames.h"

#include "scroll/FrameComparison.h"

FrameRows AutoScrollFrames::rowsOf(const QImage &frame) {
    return FrameRows(FrameComparison::normalized(frame));
}

bool AutoScrollFrames::start(const QImage &first, const std::optional<ScrollbarGauge::Thumb> &thumb) {
    if (first.isNull() || !m_budget.tryAdd(first)) return false;
    m_store.truncate(0);
    m_store.add(first);
    m_last = first;
    m_placements = {Placement{}};
    m_placements.back().thumb = thumb;
    m_lastRows = rowsOf(first);
    m_frameHeight = first.height();
    return true;
}

bool AutoScrollFrames::keep(const QImage &frame, const AutoScrollStep &step) {
    if (!m_budget.tryAdd(frame)) {
        m_full = true;
        return false;
    }
    const std::optional<int> travel = step.decision.travel;
    const bool certain = step.decision.certain && step.settled && travel && *travel > 0;
    m_store.add(frame);
    m_last = frame;
    m_placements.push_back(Placement{travel.value_or(0), certain ? travel : std::nullopt, step.decision.untilEnd,
                                     step.evidence, step.clicks, step.settled, step.thumb});
    m_lastRows = rowsOf(frame);
    return true;
}

void AutoScrollFrames::keepOnlyFirst() {
    m_store.truncate(1);
    m_last = m_store.frame(0);
    m_placements.resize(1);
}

void AutoScrollFrames::replace(size_t i, const WheelTravel::Decision &decision) {
    Placement &placement = m_placements[i];
    if (decision.travel) placement.travel = *decision.travel;
    if (decision.certain && placement.settled && decision.travel && *decision.travel > 0) {
        placement.known = decision.travel;
        placement.untilEnd = decision.untilEnd;
    }
}

void AutoScrollFrames::doubtLast() {
    m_placements.back().known.reset();
}

std::vector<int> AutoScrollFrames::travels() const {
    std::vector<int> travels;
    travels.reserve(m_placements.size());
    for (const Placement &placement : m_placements) travels.push_back(placement.travel);
    return travels;
}

std::vector<std::optional<int>> AutoScrollFrames::known() const {
    std::vector<std::optional<int>> known;
    known.reserve(m_placements.size());
    for (const Placement &placement : m_placements) known.push_back(placement.known);
    return known;
}
