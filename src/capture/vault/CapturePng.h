#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "support/GatheredBytes.h"

#include <optional>

// PNG encoding of captures with their resolution (pHYs) set from the ratio
// of pixels to points, so other applications show a 2x capture at its
// on-screen size.
namespace CapturePng {

// zlib level used for captures. Measured on desktops and photos at 1080p and
// 4K (bench/capture/bench_png_encode): with the Up row filter, level 1 gives
// files 7–10% larger than Qt's writer at level 3 with adaptive filters, in a
// third to a fifth of the time; levels 2 and 3 save 1–7% more for 1.1–1.8
// times the time. Each stripe of rows takes the row filter that deflates a
// sample of it smallest (PngStripeEncoder::chooseFilter): no filter on flat
// screens of text, which then come out 4–8% smaller and faster to deflate.
inline constexpr int kDefaultZlibLevel = 1;

// The horizontal and vertical DPI to store for `image` when its bitmap is
// `pixelWidth` wide: 72 × (pixels per point, rounded half away from zero).
// nullopt when the point width is not positive or the scale is below 1.
std::optional<double> dpiProperties(const QImage &image, int pixelWidth);

// The image as PNG bytes at `zlibLevel` (0–9), with a pHYs chunk carrying
// dpiProperties() or no pHYs chunk at all. 8-bit colour images are deflated
// in stripes on several threads (PngStripeEncoder). nullopt for a null image
// or when the encoder fails.
std::optional<QByteArray> encode(const QImage &image, int zlibLevel = kDefaultZlibLevel);
// The same file as ranges for a gathering write (AtomicFile): a screen's
// stripes are written from the encoder's buffers, not copied into one block.
std::optional<GatheredBytes> encodeGathered(const QImage &image, int zlibLevel = kDefaultZlibLevel);

// `png`, a whole PNG file the desktop handed over for `image` (decoded from
// it), as the capture's file without encoding the pixels again: its IHDR and
// IDAT chunks as they are, a pHYs chunk as encode() writes for `image`, and
// text or time chunks left out. Taken only in the form encode() writes for a
// screen: 8-bit RGB without interlacing or colour space, as large as
// `image`. nullopt for any other file (the caller then encodes `image`).
std::optional<QByteArray> adopt(const QByteArray &png, const QImage &image);
// The same before the picture is decoded: for an opaque picture of `pixels`
// at device pixel ratio `ratio`.
std::optional<QByteArray> adopt(const QByteArray &png, QSize pixels, qreal ratio);

// The DPI stored in a PNG's pHYs chunk (per metre converted to per inch),
// nullopt when there is none.
std::optional<double> storedDpi(const QByteArray &png);

// Pixel size of the image file at `path`, read from its header only; nullopt
// when the file is not a regular file or not a readable image.
std::optional<QSize> imagePixelSize(const QString &path);

}  // namespace CapturePng
