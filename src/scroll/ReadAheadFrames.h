#pragma once

#include "scroll/FrameSource.h"

#include <future>
#include <map>

// Frames read in order from a source that decodes each frame when it is read
// (a capture's compressed frames): while the reader works on frame i, the
// next few are decoded on worker threads, so a pass over hundreds of frames
// waits for decoding about once instead of once per frame. Reads out of
// order are served directly. Holds at most `depth` decoded frames ahead.
//
// Meant for one reading thread; the source must allow reads from several
// threads at once and outlive this object.
class ReadAheadFrames final : public FrameSource {
public:
    // `depth` 0: one frame ahead per processor, at least two.
    explicit ReadAheadFrames(const FrameSource &source, int depth = 0);
    // Waits for the decodes still under way.
    ~ReadAheadFrames() override;

    int count() const override { return m_source.count(); }
    QSize size(int i) const override { return m_source.size(i); }
    QImage frame(int i) const override;

private:
    const FrameSource &m_source;
    int m_depth;
    mutable std::map<int, std::future<QImage>> m_ahead;
};
