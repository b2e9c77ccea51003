#include "editor/model/OpaqueImage.h"

#include "editor/model/ParallelFor.h"

namespace OpaqueImage {

QImage withOpaquePadding(QImage image) {
    if (image.isNull() || image.format() != QImage::Format_RGB32) return image;
    const int w = image.width();
    const qint64 work = qint64(w) * image.height();
    // Looked at first without writing, so a clean image is never copied.
    // One thread: a capture comes opaque already (the grab pads it), and a
    // pass over memory costs less than starting threads for it.
    bool padded = false;
    for (int y = 0; y < image.height() && !padded; ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        quint32 all = 0xff000000u;
        for (int x = 0; x < w; ++x) all &= row[x];
        padded = all != 0xff000000u;
    }
    if (!padded) return image;
    uchar *bits = image.bits();  // detaches from the caller's copy
    if (!bits) return image;
    const qsizetype bpl = image.bytesPerLine();
    parallelFor(image.height(), work, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            auto *row = reinterpret_cast<quint32 *>(bits + y * bpl);
            for (int x = 0; x < w; ++x) row[x] |= 0xff000000u;
        }
    });
    return image;
}

}  // namespace OpaqueImage
