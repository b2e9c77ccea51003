#include "scroll/KeptFrameStore.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>

namespace {

// zstd's fastest regular level: frames are packed while the page scrolls and
// all of them are unpacked again when the capture ends; plain space and text
// compress well at it, and noise passes through nearly as fast as a copy.
constexpr int kLevel = 1;

size_t rowBytesFor(QSize size, QImage::Format format) {
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    return (size_t(size.width()) * size_t(depth) + 7) / 8;
}

}  // namespace

KeptFrameStore::KeptFrameStore() = default;

KeptFrameStore::~KeptFrameStore() {
    m_worker.drain();
}

KeptFrameStore::Packed KeptFrameStore::pack(const QImage &frame) {
    Packed packed;
    packed.size = frame.size();
    packed.format = frame.format();
    packed.devicePixelRatio = frame.devicePixelRatio();
    packed.colors = frame.colorTable();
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
    packed.rows.resize(qsizetype(ZSTD_compressBound(size_t(unique.size()))));
    const size_t written = ZSTD_compress(packed.rows.data(), size_t(packed.rows.size()), unique.constData(),
                                         size_t(unique.size()), kLevel);
    // The bound always fits; an error here is a fault in the library, and
    // the frame is kept as its plain rows rather than lost.
    if (ZSTD_isError(written)) {
        packed.rows = unique;
        packed.raw = true;
    } else {
        packed.rows.resize(qsizetype(written));
        packed.rows.squeeze();
    }
    return packed;
}

QImage KeptFrameStore::unpack(const Packed &packed) {
    QImage image(packed.size, packed.format);
    if (image.isNull()) return {};
    const size_t bytes = rowBytesFor(packed.size, packed.format);
    const int height = packed.size.height();
    const size_t uniqueRows = size_t(std::count(packed.repeats.begin(), packed.repeats.end(), false));
    QByteArray unique;
    if (packed.raw) {
        unique = packed.rows;
    } else {
        // The rows decode into a buffer of exactly their size: a stored frame
        // that decodes to more or fewer bytes is a fault, never a frame.
        unique.resize(qsizetype(uniqueRows * bytes));
        const size_t read =
            ZSTD_decompress(unique.data(), size_t(unique.size()), packed.rows.constData(), size_t(packed.rows.size()));
        if (ZSTD_isError(read) || read != size_t(unique.size())) return {};
    }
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

bool KeptFrameStore::add(const QImage &frame) {
    if (frame.isNull()) return false;
    size_t index = 0;
    quint64 serial = 0;
    {
        const std::lock_guard lock(m_mutex);
        index = m_frames.size();
        serial = ++m_serial;
        m_frames.push_back(Kept{serial, frame.size(), frame.sizeInBytes(), frame, nullptr});
    }
    m_worker.async([this, index, serial, frame] {
        auto packed = std::make_shared<const Packed>(pack(frame));
        const std::lock_guard lock(m_mutex);
        if (index >= m_frames.size() || m_frames[index].serial != serial) return;  // dropped meanwhile
        m_frames[index].packed = std::move(packed);
        m_frames[index].waiting = QImage();
    });
    return true;
}

void KeptFrameStore::truncate(int count) {
    const std::lock_guard lock(m_mutex);
    if (count < int(m_frames.size())) m_frames.resize(size_t(std::max(0, count)));
}

void KeptFrameStore::flush() {
    m_worker.drain();
}

int KeptFrameStore::count() const {
    const std::lock_guard lock(m_mutex);
    return int(m_frames.size());
}

QSize KeptFrameStore::size(int i) const {
    const std::lock_guard lock(m_mutex);
    return m_frames[size_t(i)].size;
}

QImage KeptFrameStore::frame(int i) const {
    std::shared_ptr<const Packed> packed;
    {
        const std::lock_guard lock(m_mutex);
        const Kept &kept = m_frames[size_t(i)];
        if (!kept.packed) return kept.waiting;
        packed = kept.packed;
    }
    return unpack(*packed);
}

qint64 KeptFrameStore::storedBytes() const {
    const std::lock_guard lock(m_mutex);
    qint64 bytes = 0;
    for (const Kept &kept : m_frames) bytes += kept.packed ? kept.packed->bytes() : kept.waiting.sizeInBytes();
    return bytes;
}

qint64 KeptFrameStore::pixelBytes() const {
    const std::lock_guard lock(m_mutex);
    qint64 bytes = 0;
    for (const Kept &kept : m_frames) bytes += kept.pixelBytes;
    return bytes;
}
