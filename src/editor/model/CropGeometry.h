#pragma once

#include <QRectF>
#include <QSizeF>

// Crop rectangles in image points. A crop may reach past the image by a
// margin (the export pads it) but never past the crop bounds, and is at
// least 16 × 16 points.
namespace CropGeometry {

inline constexpr double kMinCropSize = 16.0;

// The image rectangle grown on every side by max(0.25 × the smaller side, 120).
QRectF bounds(const QSizeF &imageSize);

// Standardised, intersected with the bounds (a rectangle that misses them
// collapses to its origin), grown to the minimum size and moved back inside
// the bounds. Not rounded. A rectangle with a non-finite number is taken as
// the whole image.
QRectF normalizedCrop(const QRectF &rect, const QSizeF &imageSize);

// The smallest rectangle with whole-point edges containing `rect`.
QRectF integral(const QRectF &rect);

// The rectangle a pending crop is applied as: normalizedCrop(), made
// integral, then any edge that integral() pushed less than one point past the
// image (an image whose size in points is not whole, such as an odd-pixel 2x
// capture) pulled back onto the image edge, so that a crop of the whole image
// is recognised as such and adds no padded sliver.
QRectF appliedCrop(const QRectF &pending, const QSizeF &imageSize);

// Rectangle intersection in the manner crops need: touching rectangles give
// a zero-sized overlap; rectangles that miss give false.
bool intersect(const QRectF &a, const QRectF &b, QRectF *out);

}  // namespace CropGeometry
