#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// PNG encoding of captures with their resolution (pHYs) set from the ratio
// of pixels to points, so other applications show a 2x capture at its
// on-screen size.
namespace CapturePng {

// zlib level used for captures (bench/vault measures 1, 3, 6 and 9): level
// 3 encodes about as fast as level 1 and gives files some 5% smaller, while
// the library default 6 is a third slower on tall Scroll Snips without being
// smaller, and 9 takes three to four times as long for 3–8% less.
inline constexpr int kDefaultZlibLevel = 3;

// The horizontal and vertical DPI to store for `image` when its bitmap is
// `pixelWidth` wide: 72 × (pixels per point, rounded half away from zero).
// nullopt when the point width is not positive or the scale is below 1.
std::optional<double> dpiProperties(const QImage &image, int pixelWidth);

// The image as PNG bytes at `zlibLevel` (0–9), with a pHYs chunk carrying
// dpiProperties() or no pHYs chunk at all. nullopt for a null image or when
// the encoder fails.
std::optional<QByteArray> encode(const QImage &image, int zlibLevel = kDefaultZlibLevel);

// The DPI stored in a PNG's pHYs chunk (per metre converted to per inch),
// nullopt when there is none.
std::optional<double> storedDpi(const QByteArray &png);

// Pixel size of the image file at `path`, read from its header only; nullopt
// when the file is not a regular file or not a readable image.
std::optional<QSize> imagePixelSize(const QString &path);

}  // namespace CapturePng
