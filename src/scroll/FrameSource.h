#pragma once

#include <QImage>
#include <QSize>

#include <vector>

// The frames of one Scroll Snip as the stitcher reads them: one at a time, in
// any order. A capture may hold its frames compressed and decode each only
// when it is read, so a reader keeps no more frames than it works on.
class FrameSource {
public:
    virtual ~FrameSource() = default;

    virtual int count() const = 0;
    // The frame's pixels; a null image when frame `i` can't be had.
    virtual QImage frame(int i) const = 0;
    // Its size without reading its pixels (empty for a null frame).
    virtual QSize size(int i) const = 0;

    bool empty() const { return count() == 0; }
};

// Frames already in memory, read where they are (no copy).
class ImageFrames final : public FrameSource {
public:
    explicit ImageFrames(const std::vector<QImage> &frames) : m_frames(frames) {}

    int count() const override { return int(m_frames.size()); }
    QImage frame(int i) const override { return m_frames[size_t(i)]; }
    QSize size(int i) const override { return m_frames[size_t(i)].size(); }

private:
    const std::vector<QImage> &m_frames;
};

// The first `count` frames of another source, read where they are.
class FramePrefix final : public FrameSource {
public:
    FramePrefix(const FrameSource &frames, int count) : m_frames(frames), m_count(count) {}

    int count() const override { return m_count; }
    QImage frame(int i) const override { return m_frames.frame(i); }
    QSize size(int i) const override { return m_frames.size(i); }

private:
    const FrameSource &m_frames;
    int m_count;
};
