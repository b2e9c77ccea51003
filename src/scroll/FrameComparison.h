#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <vector>

// Cheap comparison of frames: luma grids and the mean difference of two
// frames. Pure functions; safe on any thread.
//
// The analysis layout is QImage::Format_ARGB32_Premultiplied. RGB32 (what
// screen grabs deliver: 0xffRRGGBB) has the same bytes with an opaque alpha,
// so it is taken as it is too; every other format is redrawn once.
namespace FrameComparison {

// Grid size of imageDifference.
inline constexpr int kDifferenceGrid = 48;

// The image in the analysis layout: the image itself (shared, no copy) when it
// already is ARGB32 premultiplied or RGB32, else a converted copy. A null image
// stays null.
QImage normalized(const QImage &image);

// The rectangle widened outward to whole pixels (floor of the near edges,
// ceiling of the far ones).
QRect integralRect(const QRectF &rect);

// Scales the `crop` of the image (pixels, top-left origin; widened to whole
// pixels and clipped to the image) down to a width × height grid of luma
// values, row-major, row 0 at the top of the crop. None when the crop is empty
// or the grid has no cells.
std::optional<std::vector<uint8_t>> samples(const QImage &image, const QRectF &crop, int width, int height);

// Mean absolute luma difference (0…255) of two frames on a 48 × 48 grid of
// each whole frame; the largest finite double when either cannot be sampled.
// The grid is a low-quality downscale (each cell averages at most 8 × 8
// evenly spaced pixels): a change detector, cheap at any frame size.
double imageDifference(const QImage &a, const QImage &b);

// The same in two steps, for a frame compared with many others: the grid of
// one frame (none for a null image), and the difference of two grids.
std::optional<std::vector<uint8_t>> differenceGrid(const QImage &image);
double gridDifference(const std::optional<std::vector<uint8_t>> &a, const std::optional<std::vector<uint8_t>> &b);

}  // namespace FrameComparison
