#pragma once

#include "scroll/BlockMotion.h"

#include <QRect>
#include <QString>

#include <vector>

// How the page moves between frames: the content's travel, the fixed bands at
// the edges and the fixed areas inside the moving part. Lengths in pixels.
struct PageMotionModel {
    int cols = 0;                        // cell columns: floor(width / 8)
    int rows = 0;                        // cell rows: floor(height / 8)
    std::vector<BlockMotion> motion;     // one per cell, row-major, row 0 at the top
    int scrollDelta = 0;                 // content travel between consecutive analysed frames
    int headerHeight = 0;                // fixed band at the top, 0 when none
    int footerHeight = 0;                // fixed band at the bottom (to the frame's last row), 0 when none
    int leftInset = 0;                   // fixed column band at the left
    int rightInset = 0;                  // fixed column band at the right
    std::vector<QRect> floatingRegions;  // fixed areas inside the moving part, image coordinates

    // content ÷ (content + pinned) cells; ambiguous cells do not count.
    double contentFraction() const;
    // One line for the log: "delta 320px, header 64px, content 87%".
    QString summary() const;
};
