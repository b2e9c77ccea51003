#pragma once

#include "scroll/FrameRows.h"
#include "scroll/GridSeamSearch.h"

#include <QImage>

#include <memory>

namespace ScrollStitcher {

// A frame prepared once for the seams it takes part in: its exact row cells
// and, only when the exact match finds nothing, the luma tables of the grid
// search.
class SeamFrame {
public:
    static SeamFrame prepare(const QImage &frame);
    const QImage &image() const { return m_image; }
    const FrameRows &rows() const { return m_rows; }
    const GridSeamSearch::Frame &grid() const;

private:
    QImage m_image;
    FrameRows m_rows;
    mutable std::shared_ptr<const GridSeamSearch::Frame> m_grid;
};

}  // namespace ScrollStitcher
