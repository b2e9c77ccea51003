#include "platform/x11/CursorOverlay.h"

#include <algorithm>

namespace CursorOverlay {

namespace {

// src over dst for one premultiplied pixel; alpha 255 in RGB32 targets.
inline quint32 over(quint32 src, quint32 dst) {
    const quint32 alpha = src >> 24;
    if (alpha == 255) return src;
    if (alpha == 0 && (src & 0xffffff) == 0) return dst;
    const quint32 inverse = 255 - alpha;
    // Two channels at a time: (x * inverse + 128) / 255 with the usual trick.
    quint32 rb = (dst & 0x00ff00ff) * inverse + 0x00800080;
    rb = ((rb + ((rb >> 8) & 0x00ff00ff)) >> 8) & 0x00ff00ff;
    quint32 ag = ((dst >> 8) & 0x00ff00ff) * inverse + 0x00800080;
    ag = (ag + ((ag >> 8) & 0x00ff00ff)) & 0xff00ff00;
    const quint32 blended = ag | rb;
    // Premultiplied sums cannot overflow a channel.
    return blended + src;
}

}  // namespace

void draw(QImage &target, const QImage &cursor, const QPoint &topLeft) {
    if (target.isNull() || cursor.isNull()) return;
    const QImage source = cursor.format() == QImage::Format_ARGB32_Premultiplied
                              ? cursor
                              : cursor.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const bool opaqueTarget = target.format() == QImage::Format_RGB32;
    const int x0 = std::max(0, topLeft.x());
    const int y0 = std::max(0, topLeft.y());
    const int x1 = std::min(target.width(), topLeft.x() + source.width());
    const int y1 = std::min(target.height(), topLeft.y() + source.height());
    // bits() would detach an image that wraps foreign memory; write through
    // the const pointer's storage instead, which is what a grab wants.
    uchar *base = const_cast<uchar *>(std::as_const(target).constBits());
    const qsizetype stride = target.bytesPerLine();
    for (int y = y0; y < y1; ++y) {
        auto *row = reinterpret_cast<quint32 *>(base + y * stride);
        const auto *cursorRow = reinterpret_cast<const quint32 *>(source.constScanLine(y - topLeft.y()));
        for (int x = x0; x < x1; ++x) {
            quint32 pixel = over(cursorRow[x - topLeft.x()], row[x]);
            if (opaqueTarget) pixel |= 0xff000000;
            row[x] = pixel;
        }
    }
}

}  // namespace CursorOverlay
