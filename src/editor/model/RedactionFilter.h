#pragma once

#include <QImage>
#include <QPointF>

// The two filters that hide part of an image. Both work in place on
// ARGB32 premultiplied images (other formats are converted first) and treat
// the image as everything there is: nothing outside it is blended in, so a
// patch cut from an opaque image stays opaque to its edges.
namespace RedactionFilter {

// A copy of `area` of `source` as ARGB32 premultiplied, ready to filter in
// place. Large areas are copied by several threads: the first write to fresh
// memory is what costs, and it spreads. Null when memory cannot be had.
QImage cutOut(const QImage &source, const QRect &area);

// A Gaussian blur with standard deviation `sigma` in pixels, its edges
// clamped (the border pixels extend outwards, so the border does not fade).
// Small deviations use the exact kernel; from kBoxSigma up it is three box
// passes whose widths match the Gaussian's variance. Large images are split
// over the processor's cores.
void gaussianBlur(QImage &image, double sigma);

// Deviations from this one up are blurred with box passes.
inline constexpr double kBoxSigma = 3.0;

// Replaces each cell of a square grid with the average of its pixels. The
// grid has cells of `cellSize` pixels with a corner at `anchor` (pixels, may
// lie outside the image). Cells cut by the image's edges average only the
// pixels inside; a cut cell narrower than half a cell joins its neighbour,
// so no strip at an edge is averaged over fewer than half a cell of pixels.
void pixelate(QImage &image, double cellSize, QPointF anchor);

}  // namespace RedactionFilter
