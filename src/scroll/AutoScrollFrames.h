#pragma once

#include "scroll/FrameRows.h"
#include "scroll/KeptFrameStore.h"
#include "scroll/ScrollFrameBudget.h"
#include "scroll/ScrollbarGauge.h"
#include "scroll/WheelTravel.h"

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

// One scroll as an automatic capture saw it: what the rows said, what was
// decided, the clicks it took and whether the page had settled.
struct AutoScrollStep {
    WheelTravel::Evidence evidence;
    WheelTravel::Decision decision;
    int clicks = 0;
    bool settled = false;
    std::optional<ScrollbarGauge::Thumb> thumb;  // the page's scrollbar as the frame was grabbed
};

// The frames an automatic capture keeps, each with what placed it below the
// one before, within the frame and memory caps. What a step's rows said is
// kept with it, so a click size learnt later can still place the step.
// Frames are held compressed (KeptFrameStore) but the last, which the next
// step is measured against; the stitcher reads them one at a time.
class AutoScrollFrames {
public:
    // How one kept frame was placed.
    struct Placement {
        int travel = 0;  // from the frame before; 0 for the first
        // The travel again when it was placed with certainty (for the stitcher).
        std::optional<int> known;
        // Its travel holds only if the page moved on after it (the command
        // picked it among travels the rows allowed).
        bool untilEnd = false;
        WheelTravel::Evidence evidence;
        int sent = 0;  // wheel clicks sent for it
        bool settled = true;
        std::optional<ScrollbarGauge::Thumb> thumb;
    };

    AutoScrollFrames(int maxFrames, qint64 maxBytes) : m_budget(maxFrames, maxBytes) {}

    // The first frame; false when even it does not fit the caps.
    bool start(const QImage &first, const std::optional<ScrollbarGauge::Thumb> &thumb = std::nullopt);
    // Keeps a settled frame with the travel its step decided. False (and
    // full() from then on) when the caps refuse it.
    bool keep(const QImage &frame, const AutoScrollStep &step);
    // A page that did not scroll: only the first frame stays.
    void keepOnlyFirst();
    // Places frame `i` again with a later decision; certain only if its
    // page had settled.
    void replace(size_t i, const WheelTravel::Decision &decision);
    // The last step's travel was picked by the command where the page may
    // have ended: it is no longer certain.
    void doubtLast();

    // The rows of a grab as the travel is measured on them.
    static FrameRows rowsOf(const QImage &frame);

    int count() const { return m_store.count(); }
    bool full() const { return m_full; }
    // Why the caps refused a frame ("frame limit", "memory budget").
    QString refusal() const { return QString::fromLatin1(m_budget.refusal()); }
    // The kept frames, decoded as they are read.
    const FrameSource &source() const { return m_store; }
    QImage image(int i) const { return i == count() - 1 ? m_last : m_store.frame(i); }
    const std::vector<Placement> &placements() const { return m_placements; }
    std::vector<int> travels() const;
    std::vector<std::optional<int>> known() const;
    const QImage &last() const { return m_last; }
    const FrameRows &lastRows() const { return m_lastRows; }
    const std::optional<ScrollbarGauge::Thumb> &lastThumb() const { return m_placements.back().thumb; }
    int frameHeight() const { return m_frameHeight; }

private:
    KeptFrameStore m_store;
    QImage m_last;
    std::vector<Placement> m_placements;
    FrameRows m_lastRows;
    int m_frameHeight = 0;
    bool m_full = false;
    ScrollFrameBudget m_budget;
};
