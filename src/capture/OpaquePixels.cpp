/*
 * Forces the top byte of 32-bit pixels to 0xff, either where they lie or while copying a part of
 * an image. Both ways step from row to row by the stride, since rows may be longer than their
 * visible pixels.
 */
#include "capture/OpaquePixels.h"

#include <QColorSpace>

namespace OpaquePixels {

void padInPlace(uchar *bits, int width, int height, qsizetype bytesPerLine) {
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<quint32 *>(bits + qsizetype(y) * bytesPerLine);
        // Only the top byte changes: 0x00336699 becomes 0xff336699.
        for (int x = 0; x < width; ++x) row[x] |= 0xff000000u;
    }
}

QImage copyPadded(const QImage &image, const QRect &area) {
    // An area reaching even one pixel outside is refused, not clipped; the unchecked row reads
    // below rely on this.
    if (image.isNull() || area.isEmpty() || !image.rect().contains(area)) return {};
    if (image.format() != QImage::Format_RGB32) return image.copy(area);
    QImage out(area.size(), QImage::Format_RGB32);
    if (out.isNull()) return out;
    // What QImage::copy() carries besides the pixels.
    out.setDevicePixelRatio(image.devicePixelRatio());
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    out.setOffset(image.offset());
    if (image.colorSpace().isValid()) out.setColorSpace(image.colorSpace());
    for (const QString &key : image.textKeys()) out.setText(key, image.text(key));
    for (int y = 0; y < area.height(); ++y) {
        const auto *from = reinterpret_cast<const quint32 *>(image.constScanLine(area.top() + y)) + area.left();
        auto *to = reinterpret_cast<quint32 *>(out.scanLine(y));
        for (int x = 0; x < area.width(); ++x) to[x] = from[x] | 0xff000000u;
    }
    return out;
}

}  // namespace OpaquePixels
