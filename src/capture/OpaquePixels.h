#pragma once

#include <QImage>
#include <QRect>

// A screen's 32-bit pixels without alpha (QImage::Format_RGB32) are meant to
// read 0xffRRGGBB, but the display server leaves the fourth byte at whatever
// it likes (X leaves it at zero). Most of Qt ignores that byte; a blit without
// conversion copies it as it is, where it becomes transparency. A still is
// made opaque where its pixels are first read or copied, while they are in
// reach anyway, so that nothing later (the editor, on the main thread) has to
// copy the whole picture to mend it.
namespace OpaquePixels {

// Sets the padding byte of `width` x `height` pixels at `bits` (rows
// `bytesPerLine` apart) in place.
void padInPlace(uchar *bits, int width, int height, qsizetype bytesPerLine);

// `area` of `image` as an image of its own; RGB32 pixels come with their
// padding byte set, in the same pass as the copy. Other formats are copied
// as they are. Null when `area` is not inside the image or memory runs out.
QImage copyPadded(const QImage &image, const QRect &area);

}  // namespace OpaquePixels
