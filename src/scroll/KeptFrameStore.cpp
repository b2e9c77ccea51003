#include "scroll/KeptFrameStore.h"

#include <cstring>

namespace {

// Fast deflate: frames are kept while the page scrolls, and plain space and
// text compress well at the fastest level.
constexpr int kLevel = 1;

size_t rowBytesFor(QSize size, QImage::Format format) {
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    return (size_t(size.width()) * size_t(depth) + 7) / 8;
}

}  // namespace

bool KeptFrameStore::add(const QImage &frame) {
    if (frame.isNull()) return false;
    Packed packed;
    packed.size = frame.size();
    packed.format = frame.format();
    packed.devicePixelRatio = frame.devicePixelRatio();
    packed.colors = frame.colorTable();
    packed.pixelBytes = frame.sizeInBytes();
    // Only the pixels of each row are kept: the padding at a row's end is
    // no part of the frame.
    const size_t bytes = rowBytesFor(frame.size(), frame.format());
    const int height = frame.height();
    packed.repeats.assign(size_t(height), false);
    QByteArray unique;
    unique.reserve(qsizetype(bytes) * height / 2);
    for (int y = 0; y < height; ++y) {
        const uchar *row = frame.constScanLine(y);
        if (y > 0 && std::memcmp(row, frame.constScanLine(y - 1), bytes) == 0) {
            packed.repeats[size_t(y)] = true;
            continue;
        }
        unique.append(reinterpret_cast<const char *>(row), qsizetype(bytes));
    }
    packed.rows = qCompress(unique, kLevel);
    m_storedBytes += packed.rows.size() + height / 8;
    m_pixelBytes += packed.pixelBytes;
    m_frames.push_back(std::move(packed));
    return true;
}

void KeptFrameStore::truncate(int count) {
    while (int(m_frames.size()) > count) {
        const Packed &last = m_frames.back();
        m_storedBytes -= last.rows.size() + last.size.height() / 8;
        m_pixelBytes -= last.pixelBytes;
        m_frames.pop_back();
    }
}

QImage KeptFrameStore::frame(int i) const {
    const Packed &packed = m_frames[size_t(i)];
    const QByteArray unique = qUncompress(packed.rows);
    QImage image(packed.size, packed.format);
    if (image.isNull()) return {};
    const size_t bytes = rowBytesFor(packed.size, packed.format);
    const int height = packed.size.height();
    size_t at = 0;
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        if (packed.repeats[size_t(y)]) {
            std::memcpy(row, image.constScanLine(y - 1), bytes);
            continue;
        }
        // A stored frame that decodes short is a fault, never a frame.
        if (at + bytes > size_t(unique.size())) return {};
        std::memcpy(row, unique.constData() + at, bytes);
        at += bytes;
    }
    if (!packed.colors.isEmpty()) image.setColorTable(packed.colors);
    image.setDevicePixelRatio(packed.devicePixelRatio);
    return image;
}
