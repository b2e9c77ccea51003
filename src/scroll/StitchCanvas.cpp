/*
 * Collects rows of frames in one block from realloc. append() checks the size limits, has
 * reserve() grow the block and write() fill the rows, and only then counts them in the height;
 * overwrite() sends rows already counted through the same write(). take() trims the block and
 * hands it to a QImage; until then the destructor frees it.
 */
#include "scroll/StitchCanvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

void freeBlock(void *data) {
    std::free(data);
}

}  // namespace

StitchCanvas::~StitchCanvas() {
    std::free(m_data);
}

// Grows by half again each time, so appending frame after frame costs few
// reallocations; rows reserved and never written take no memory.
bool StitchCanvas::reserve(qint64 rows) {
    if (rows <= m_capacity) return true;
    const qint64 rowBytes = qint64(m_width) * 4;
    const qint64 most = std::min<qint64>(m_maxBytes / rowBytes, std::numeric_limits<int>::max());
    // A capacity of 1000 with 1100 rows needed grows to 1500. append() has already held `rows` to
    // the same limits, so `most` only cuts the spare part.
    const qint64 wanted = std::min(std::max(rows, m_capacity + m_capacity / 2), most);
    auto *grown = static_cast<uchar *>(std::realloc(m_data, size_t(wanted * rowBytes)));
    // A failed realloc leaves the old block as it was, so the rows already placed can still be
    // taken.
    if (!grown) return false;
    m_data = grown;
    m_capacity = wanted;
    return true;
}

StitchCanvas::Added StitchCanvas::append(const QImage &frame, int top, int rows) {
    if (rows <= 0) return Added::ok;
    const qint64 rowBytes = qint64(m_width) * 4;
    // The width is tested here because reserve() divides by the bytes of a row.
    if (m_width <= 0 || m_height + rows > std::numeric_limits<int>::max() || (m_height + rows) * rowBytes > m_maxBytes)
        return Added::tooLarge;
    if (!reserve(m_height + rows)) return Added::noMemory;
    write(m_height, frame, top, rows);
    m_height += rows;
    return Added::ok;
}

bool StitchCanvas::overwrite(qint64 at, const QImage &frame, int top, int rows) {
    if (rows <= 0) return true;
    if (at < 0 || at + rows > m_height) return false;
    write(at, frame, top, rows);
    return true;
}

void StitchCanvas::write(qint64 at, const QImage &frame, int top, int rows) {
    const qint64 rowBytes = qint64(m_width) * 4;
    const int width = std::min(frame.width(), m_width);
    QImage source = frame;
    int sourceY = top;
    const QImage::Format format = source.format();
    if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32) {
        // Only the rows needed are converted, and they start at row 0 of the converted copy.
        source = source.copy(0, top, width, rows).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        sourceY = 0;
    }
    const bool forceOpaque = source.format() == QImage::Format_RGB32;
    for (int r = 0; r < rows; ++r) {
        const auto *from = reinterpret_cast<const uint32_t *>(source.constScanLine(sourceY + r));
        auto *to = reinterpret_cast<uint32_t *>(m_data + (at + r) * rowBytes);
        if (forceOpaque) {
            for (int x = 0; x < width; ++x) to[x] = from[x] | 0xff000000u;
        } else {
            std::memcpy(to, from, size_t(width) * 4);
        }
        // A frame narrower than the canvas leaves the rest of the row clear.
        if (width < m_width) std::memset(to + width, 0, size_t(m_width - width) * 4);
    }
}

QImage StitchCanvas::take(double devicePixelRatio) {
    if (!m_data || m_height <= 0) return {};
    const qint64 rowBytes = qint64(m_width) * 4;
    // The unused end of the block goes back before the image takes it.
    if (auto *fitted = static_cast<uchar *>(std::realloc(m_data, size_t(m_height * rowBytes)))) m_data = fitted;
    QImage image(m_data, m_width, int(m_height), rowBytes, QImage::Format_ARGB32_Premultiplied, freeBlock, m_data);
    if (image.isNull()) return {};
    // Let go only once the image is valid: from here freeBlock releases the block with the last
    // image sharing it, and the destructor must not.
    m_data = nullptr;
    m_height = m_capacity = 0;
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}
