#pragma once

#include <QImage>
#include <QtGlobal>

// Caps on what one Scroll Snip may hold: a number of frames and the bytes of
// their pixels. Capture stops adding frames when either would be passed (the
// frames so far are still stitched), so a long capture of a large area at 2×
// cannot take the machine's memory.
class ScrollFrameBudget {
public:
    static constexpr int kAutoFrameLimit = 200;
    static constexpr int kManualFrameLimit = 600;
    // Frames of one capture: 2 GiB (about 55 frames of 3840 × 2520 pixels,
    // 260 of 1920 × 1080).
    static constexpr qint64 kDefaultFrameBytes = qint64(2) << 30;
    // The stitched image: 2 GiB of ARGB pixels.
    static constexpr qint64 kDefaultOutputBytes = qint64(2) << 30;

    explicit ScrollFrameBudget(int maxFrames, qint64 maxBytes = kDefaultFrameBytes)
        : m_maxFrames(maxFrames), m_maxBytes(maxBytes) {}

    // Counts the frame in and returns true, or returns false (and counts
    // nothing) when it would pass the frame cap or the byte budget.
    bool tryAdd(const QImage &frame);
    bool canAdd(qint64 frameBytes) const;

    int frames() const { return m_frames; }
    qint64 bytes() const { return m_bytes; }
    int maxFrames() const { return m_maxFrames; }
    qint64 maxBytes() const { return m_maxBytes; }
    // Why the last tryAdd() refused: "frame limit" or "memory budget"; empty
    // when nothing was refused.
    const char *refusal() const { return m_refusal; }

    static qint64 frameBytes(const QImage &frame) { return frame.isNull() ? 0 : qint64(frame.sizeInBytes()); }

private:
    int m_maxFrames;
    qint64 m_maxBytes;
    int m_frames = 0;
    qint64 m_bytes = 0;
    const char *m_refusal = "";
};
