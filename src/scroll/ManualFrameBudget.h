#pragma once

#include "scroll/ScrollFrameBudget.h"

#include <QtGlobal>

#include <optional>

// The caps of ManualFrameBudget.
struct ManualFrameLimits {
    int maxFrames = ScrollFrameBudget::kManualFrameLimit;
    qint64 maxHeldBytes = ScrollFrameBudget::kDefaultFrameBytes;
    qint64 maxOutputBytes = ScrollFrameBudget::kDefaultOutputBytes;
};

// Caps on what a manual capture keeps: the number of frames, the memory the
// kept frames hold (compressed, and whole while a frame waits to be
// compressed), and the size of the image they stitch into. The image grows
// by the rows each frame adds below the one before, not by the frame's whole
// height, so a long capture of a slowly scrolled page is bound by what it
// will produce rather than by its overlapping frames.
class ManualFrameBudget {
public:
    // Rows a measured travel may be short of what the stitcher places: a
    // seam is cut where the rows match, a few rows from the measurement.
    static constexpr int kTravelSlack = 16;

    using Limits = ManualFrameLimits;

    // One frame offered to the budget.
    struct Frame {
        // Bytes the kept frames would hold with this one kept.
        qint64 heldBytes = 0;
        // Bytes of one row of the stitched image (ARGB, the frame's width).
        qint64 rowBytes = 0;
        int height = 0;
        // Measured travel from the frame before; none: the whole frame may
        // be new (the first frame, or no travel could be measured).
        std::optional<int> travel;
    };

    explicit ManualFrameBudget(Limits limits = {}) : m_limits(limits) {}

    // Counts the frame in and returns true, or returns false (counting
    // nothing, refusal() saying why) when it would pass a cap.
    bool tryAdd(const Frame &frame);
    bool canAdd(const Frame &frame) const { return check(frame) == nullptr; }

    int frames() const { return m_frames; }
    qint64 outputRows() const { return m_outputRows; }
    const Limits &limits() const { return m_limits; }
    // "frame limit", "memory budget" or "size limit of the result"; empty
    // when the last tryAdd() kept its frame.
    const char *refusal() const { return m_refusal; }

    // Rows the frame may add to the stitched image.
    static qint64 newRows(const Frame &frame);

private:
    const char *check(const Frame &frame) const;

    Limits m_limits;
    int m_frames = 0;
    qint64 m_outputRows = 0;
    const char *m_refusal = "";
};
