#pragma once

#include <QImage>
#include <QSize>

#include <functional>
#include <optional>

class QIODevice;

// Reads a PNG straight into a smaller picture: its rows are inflated one at
// a time and averaged into the reduced image as they come, so the image at
// full size never sits in memory. A 1440×900 capture read down to a
// thumbnail so costs about half of decoding it whole and scaling that, and
// touches a few kilobytes of fresh memory instead of five megabytes.
namespace PngReducedReader {

// The PNG read from `device` at the size `reducedSize` picks from its
// stored size (each side at most the stored one); opaque pictures come back
// as Format_RGB32, the others premultiplied. Nullopt, with the device left
// wherever the reading stopped, when the data is no PNG, is damaged or cut
// short, asks for no reduction, or needs what this reading leaves to the
// full decoder: interlaced rows, or an Exif orientation.
std::optional<QImage> read(QIODevice &device, const std::function<QSize(const QSize &stored)> &reducedSize);

}  // namespace PngReducedReader
