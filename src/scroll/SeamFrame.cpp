/*
 * Normalizes the frame and reads its row cells at once, but builds the grid tables at the first
 * grid() call; later copies share them.
 */
#include "scroll/SeamFrame.h"

#include "scroll/FrameComparison.h"

namespace ScrollStitcher {

SeamFrame SeamFrame::prepare(const QImage &frame) {
    SeamFrame f;
    f.m_image = FrameComparison::normalized(frame);
    f.m_rows = FrameRows(f.m_image);
    return f;
}

const GridSeamSearch::Frame &SeamFrame::grid() const {
    if (!m_grid) m_grid = std::make_shared<const GridSeamSearch::Frame>(GridSeamSearch::Frame::prepare(m_image));
    return *m_grid;
}

}  // namespace ScrollStitcher
