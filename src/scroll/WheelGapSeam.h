#pragma once

#include "scroll/Seam.h"

#include <QImage>

#include <optional>

// A seam the wheel's clicks placed where the frames' own rows could not.
namespace WheelGapSeam {

// Rows with content the frames must share alike to confirm a travel the
// wheel's clicks gave.
constexpr int kConfirmingRows = 8;

struct Placed {
    Seam seam;
    int unseen = 0;
    // No rows the two frames share confirm it.
    bool unconfirmed = false;
};

// The seam of `newer`, `travel` rows on from `older` (the wheel's clicks
// tell it), and the rows between the two that neither shows; none when the
// two share rows at that travel and they differ.
std::optional<Placed> place(const QImage &older, const QImage &newer, int travel, int header, int footer);

// Rows standing for page rows no frame showed: the colour of the rows on
// either side where one of them is plain (a page's background), else grey.
QImage unseenRows(const QImage &older, int olderRow, const QImage &newer, int newerRow, int rows);

}  // namespace WheelGapSeam
