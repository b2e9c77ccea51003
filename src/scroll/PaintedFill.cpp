#include "scroll/PaintedFill.h"

#include "scroll/FrameRows.h"

#include <algorithm>

namespace PaintedFill {

namespace {

bool plain(const QRgb *pixels, int n, QRgb mask) {
    return std::all_of(pixels + 1, pixels + n, [first = pixels[0], mask](QRgb p) { return ((p ^ first) & mask) == 0; });
}

// RGB32's unused byte aside, two formats' pixels compare as they show.
QImage analysed(const QImage &image) {
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

Count compare(const QImage &olderImage, const QImage &newerImage, int travel) {
    Count count;
    if (olderImage.isNull() || olderImage.size() != newerImage.size() || travel < 0 || travel >= olderImage.height()) {
        count.changed = 1;
        return count;
    }
    const QImage older = analysed(olderImage);
    const QImage newer = analysed(newerImage);
    const int w = older.width();
    const int segments = FrameRows::segmentsFor(w);
    const QRgb mask = older.format() == QImage::Format_RGB32 ? 0x00ffffffu : 0xffffffffu;
    for (int y = 0; y + travel < older.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(older.constScanLine(y + travel));
        const auto *b = reinterpret_cast<const QRgb *>(newer.constScanLine(y));
        for (int s = 0; s < segments; ++s) {
            const int x0 = s * w / segments;
            const int x1 = (s + 1) * w / segments;
            bool same = true;
            for (int x = x0; x < x1 && same; ++x) same = ((a[x] ^ b[x]) & mask) == 0;
            const bool wasPlain = plain(a + x0, x1 - x0, mask);
            if (same) {
                count.held += wasPlain ? 0 : 1;
                continue;
            }
            if (!wasPlain || plain(b + x0, x1 - x0, mask)) {
                ++count.changed;
                return count;
            }
            ++count.filled;
        }
    }
    return count;
}

}  // namespace PaintedFill
