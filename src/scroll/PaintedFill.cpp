#include "scroll/PaintedFill.h"

#include "scroll/CommonColour.h"
#include "scroll/FrameRows.h"

#include <algorithm>
#include <optional>
#include <vector>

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

bool sameInPlace(const QImage &a, const QImage &b, int y, QRgb mask) {
    const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
    const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x)
        if ((p[x] ^ q[x]) & mask) return false;
    return true;
}

// The colour most of the frame shows (sampled every 8th pixel of every 8th
// row): a page's background, which is also what a browser shows where it
// has not drawn a tile yet.
QRgb backgroundOf(const QImage &image, QRgb mask) {
    std::vector<QRgb> samples;
    samples.reserve(size_t(image.width() / 8 + 1) * size_t(image.height() / 8 + 1));
    for (int y = 0; y < image.height(); y += 8) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 8) samples.push_back(line[x] & mask);
    }
    return commonColourOf(samples);
}

}  // namespace

Count compare(const QImage &olderImage, const QImage &newerImage, int travel, int rows) {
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
    // Fixed bars: the same in place at the top and the bottom, at most as
    // far as a moved page would still overlap.
    int top = 0, bottom = older.height() - travel;
    if (travel > 0) {
        while (top < bottom && sameInPlace(older, newer, top, mask)) ++top;
        while (bottom > top && sameInPlace(older, newer, bottom - 1 + travel, mask)) --bottom;
    }
    if (rows >= 0) bottom = std::min(bottom, rows);
    std::optional<QRgb> undrawn;
    for (int y = top; y < bottom; ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(older.constScanLine(y + travel));
        const auto *b = reinterpret_cast<const QRgb *>(newer.constScanLine(y));
        for (int s = 0; s < segments; ++s) {
            const int x0 = s * w / segments;
            const int x1 = (s + 1) * w / segments;
            bool same = true;
            for (int x = x0; x < x1 && same; ++x) same = ((a[x] ^ b[x]) & mask) == 0;
            if (same) {
                count.held += plain(a + x0, x1 - x0, mask) ? 0 : 1;
                continue;
            }
            // Every differing pixel must have shown the undrawn colour.
            for (int x = x0; x < x1; ++x) {
                if (((a[x] ^ b[x]) & mask) == 0) continue;
                if (!undrawn) undrawn = backgroundOf(older, mask);
                if ((a[x] & mask) != *undrawn) {
                    ++count.changed;
                    return count;
                }
            }
            ++count.filled;
        }
    }
    return count;
}

}  // namespace PaintedFill
