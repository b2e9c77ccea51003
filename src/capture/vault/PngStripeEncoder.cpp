#include "capture/vault/PngStripeEncoder.h"

#include "capture/vault/PngRowFilters.h"
#include "support/WarmBlocks.h"

#include <QColorSpace>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace PngStripeEncoder {

namespace {

// Rows are filtered and fed to zlib in blocks of about this many bytes, so
// the block is still in cache when zlib reads it.
constexpr qsizetype kBlockBytes = 256 * 1024;
// One stripe per this many bytes of packed pixels, so small images (icons,
// thin strips) don't pay for threads.
constexpr qsizetype kStripeBytes = 1024 * 1024;
constexpr int kMaxStripes = 8;
// IDAT chunks are cut at this size; any size up to 2^31-1 is legal, but
// some readers buffer one chunk whole.
constexpr qsizetype kMaxChunkBytes = 8 * 1024 * 1024;

struct Layout {
    int width = 0;
    int height = 0;
    int channels = 0;  // 3 (RGB) or 4 (RGBA)
    qsizetype rowBytes = 0;
};

// One IDAT chunk's bytes inside a stripe's output, with its CRC over type
// and data.
struct Chunk {
    qsizetype offset = 0;
    qsizetype length = 0;
    uLong crc = 0;
};

// An uninitialised byte buffer from the warm blocks (see WarmBlocks): the
// encoder's buffers are written before they are read, and a burst of
// captures reuses their pages instead of faulting fresh ones in.
class Scratch {
public:
    explicit Scratch(qsizetype bytes = 0) {
        if (bytes > 0) reserve(bytes);
    }
    uchar *data() const { return m_block.data(); }
    qsizetype size() const { return m_size; }
    // Makes room for `bytes`, keeping the first size() bytes.
    void reserve(qsizetype bytes) {
        if (qsizetype(m_block.capacity()) >= bytes) return;
        WarmBlock grown{size_t(bytes)};
        if (!grown) throw std::bad_alloc();
        if (m_size > 0) std::memcpy(grown.data(), m_block.data(), size_t(m_size));
        m_block = std::move(grown);
    }
    void resize(qsizetype bytes) {
        reserve(bytes);
        m_size = bytes;
    }

private:
    WarmBlock m_block;
    qsizetype m_size = 0;
};

// zlib's state and windows from the warm blocks too.
voidpf warmAlloc(voidpf, uInt items, uInt size) {
    return WarmBlocks::shared().take(size_t(items) * size);
}
void warmFree(voidpf, voidpf address) {
    WarmBlocks::shared().give(address);
}

struct Stripe {
    int firstRow = 0;
    int endRow = 0;
    Scratch deflated;  // raw deflate, ending on a byte boundary
    uLong adler = 1;   // of the filtered rows (filter bytes included)
    qsizetype filteredLength = 0;
    std::vector<Chunk> chunks;
    bool ok = false;
};

using PngRowFilters::filterRow;
using PngRowFilters::filterSourceRow;
using PngRowFilters::packRow;

// The rows of the image as 0xAARRGGBB pixels.
const QRgb *sourceRow(const QImage &image, int y) {
    return reinterpret_cast<const QRgb *>(image.constScanLine(y));
}

// Deflates `length` bytes into the stripe's output, growing it as needed.
// False when zlib fails, or when a finishing call did not end the stream.
bool deflateInto(z_stream &stream, Stripe &stripe, const uchar *data, qsizetype length, int flush) {
    stream.next_in = const_cast<Bytef *>(data);
    stream.avail_in = uInt(length);
    for (;;) {
        const qsizetype used = stripe.deflated.size() - qsizetype(stream.avail_out);
        if (stream.avail_out == 0) {
            const qsizetype grown = std::max<qsizetype>(stripe.deflated.size() * 3 / 2, 64 * 1024);
            stripe.deflated.resize(grown);
            stream.next_out = reinterpret_cast<Bytef *>(stripe.deflated.data()) + used;
            stream.avail_out = uInt(grown - used);
        }
        const int result = deflate(&stream, flush);
        if (result == Z_STREAM_ERROR) return false;
        // Done when zlib took all input and, for a flush, had room to spare.
        if (stream.avail_in == 0 && stream.avail_out != 0) return flush != Z_FINISH || result == Z_STREAM_END;
    }
}

// A raw deflate stream (no zlib header or trailer) at the options' level
// and strategy.
bool startRawDeflate(z_stream &stream, const Options &options) {
    const int level = std::clamp(options.zlibLevel, 0, 9);
    stream.zalloc = &warmAlloc;
    stream.zfree = &warmFree;
    return deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8,
                        options.runLengthOnly ? Z_RLE : Z_DEFAULT_STRATEGY) == Z_OK;
}

// Rows in one window of a filter trial, and the share of a stripe's rows
// the trial deflates (one in this many).
constexpr int kTrialRows = 8;
constexpr int kTrialShare = 32;

// The deflated size of the trial windows of rows [firstRow, endRow) under
// `filter`, each window deflated on its own with the filtered row above it
// as the stream's history, as it is in the file (without it a filter that
// leaves rows as they are would lose the repeats of the row above, which is
// where it wins); -1 when zlib fails.
qsizetype trialSize(const QImage &image, int channels, int firstRow, int endRow, const Options &options,
                    RowFilter filter) {
    const qsizetype rowBytes = qsizetype(image.width()) * channels;
    const int rows = endRow - firstRow;
    const int windowRows = std::min(kTrialRows, rows);
    const int windows = std::max(1, rows / (kTrialRows * kTrialShare));
    z_stream stream{};
    if (!startRawDeflate(stream, options)) return -1;
    Scratch filtered(rowBytes + 1), sink(64 * 1024);
    // Row `y` filtered as the file has it (none and up only: straight from
    // the image's rows).
    const auto filterAt = [&](int y) {
        filterSourceRow(filter, sourceRow(image, y), y > 0 ? sourceRow(image, y - 1) : nullptr, filtered.data(),
                        image.width(), channels);
    };
    bool ok = true;
    qsizetype total = 0;
    for (int w = 0; ok && w < windows; ++w) {
        // Windows centred in equal shares of the range.
        const int top = firstRow + int(qint64(rows) * (2 * w + 1) / (2 * windows)) - windowRows / 2;
        const int start = std::clamp(top, firstRow, endRow - windowRows);
        ok = deflateReset(&stream) == Z_OK;
        if (ok && start > 0) {
            filterAt(start - 1);
            ok = deflateSetDictionary(&stream, filtered.data(), uInt(rowBytes + 1)) == Z_OK;
        }
        for (int y = start; ok && y < start + windowRows; ++y) {
            filterAt(y);
            stream.next_in = filtered.data();
            stream.avail_in = uInt(rowBytes + 1);
            const int flush = y + 1 == start + windowRows ? Z_FINISH : Z_NO_FLUSH;
            do {
                stream.next_out = sink.data();
                stream.avail_out = uInt(64 * 1024);
                if (deflate(&stream, flush) == Z_STREAM_ERROR) ok = false;
            } while (ok && (stream.avail_in != 0 || stream.avail_out == 0));
        }
        total += qsizetype(stream.total_out);
    }
    deflateEnd(&stream);
    return ok ? total : -1;
}

// The filter for rows [firstRow, endRow) of the 0xAARRGGBB rows `image`
// (see chooseFilter()).
RowFilter chooseStripeFilter(const QImage &image, int channels, int firstRow, int endRow, const Options &options) {
    if (endRow <= firstRow || image.width() < 1) return RowFilter::up;
    const qsizetype up = trialSize(image, channels, firstRow, endRow, options, RowFilter::up);
    if (up < 0) return RowFilter::up;
    RowFilter best = RowFilter::up;
    qsizetype bestSize = up;
    for (const RowFilter candidate : kChoosableFilters) {
        if (candidate == RowFilter::up) continue;
        const qsizetype size = trialSize(image, channels, firstRow, endRow, options, candidate);
        // Another filter must beat up by more than 2 %, and the best so far.
        if (size >= 0 && size * 50 < up * 49 && size < bestSize) {
            best = candidate;
            bestSize = size;
        }
    }
    return best;
}

// Filters and deflates the stripe's rows. Only the last stripe finishes the
// deflate stream; the others end with a sync flush so the next stripe's
// blocks can follow them directly.
void compressStripe(const QImage &image, const Layout &layout, const Options &options, bool last, Stripe &stripe) {
    const RowFilter filter = options.filter
                                 ? *options.filter
                                 : chooseStripeFilter(image, layout.channels, stripe.firstRow, stripe.endRow, options);
    z_stream stream{};
    if (!startRawDeflate(stream, options)) return;
    const int rows = stripe.endRow - stripe.firstRow;
    // Room for the whole stripe deflated, of which only what zlib writes is
    // ever touched.
    stripe.deflated.resize(qsizetype(deflateBound(&stream, uLong((layout.rowBytes + 1) * rows))) + 64);
    stream.next_out = reinterpret_cast<Bytef *>(stripe.deflated.data());
    stream.avail_out = uInt(stripe.deflated.size());

    // None and up are filtered straight from the image's rows; the other
    // filters from packed copies of the row and the one above it.
    const bool fromSource = PngRowFilters::filtersFromSource(filter);
    const int bpp = layout.channels;
    Scratch prevBuffer, rowBuffer;
    uchar *prev = nullptr, *row = nullptr;
    if (!fromSource) {
        prevBuffer.resize(layout.rowBytes);
        rowBuffer.resize(layout.rowBytes);
        prev = prevBuffer.data();
        row = rowBuffer.data();
        if (stripe.firstRow > 0)
            packRow(sourceRow(image, stripe.firstRow - 1), prev, layout.width, bpp);
        else
            std::memset(prev, 0, size_t(layout.rowBytes));  // the row above the image
    }
    const int rowsPerBlock = int(std::max<qsizetype>(1, kBlockBytes / (layout.rowBytes + 1)));
    Scratch block((layout.rowBytes + 1) * std::min(rowsPerBlock, rows));
    bool ok = true;
    for (int y = stripe.firstRow; ok && y < stripe.endRow;) {
        const int blockEnd = std::min(stripe.endRow, y + rowsPerBlock);
        uchar *out = block.data();
        for (; y < blockEnd; ++y, out += layout.rowBytes + 1) {
            if (fromSource) {
                filterSourceRow(filter, sourceRow(image, y), y > 0 ? sourceRow(image, y - 1) : nullptr, out,
                                layout.width, bpp);
            } else {
                packRow(sourceRow(image, y), row, layout.width, bpp);
                filterRow(filter, row, prev, out, layout.rowBytes, bpp);
                std::swap(row, prev);
            }
        }
        const qsizetype length = out - block.data();
        stripe.adler = adler32_z(stripe.adler, block.data(), size_t(length));
        stripe.filteredLength += length;
        ok = deflateInto(stream, stripe, block.data(), length, Z_NO_FLUSH);
    }
    if (ok) ok = deflateInto(stream, stripe, nullptr, 0, last ? Z_FINISH : Z_SYNC_FLUSH);
    stripe.deflated.resize(stripe.deflated.size() - qsizetype(stream.avail_out));
    deflateEnd(&stream);
    if (!ok) return;

    static const uchar idat[4] = {'I', 'D', 'A', 'T'};
    for (qsizetype offset = 0; offset < stripe.deflated.size(); offset += kMaxChunkBytes) {
        const qsizetype length = std::min(kMaxChunkBytes, stripe.deflated.size() - offset);
        uLong crc = crc32_z(0, idat, 4);
        crc = crc32_z(crc, stripe.deflated.data() + offset, size_t(length));
        stripe.chunks.push_back({offset, length, crc});
    }
    stripe.ok = true;
}

// An allocation failure on a worker thread fails the encode instead of
// ending the process.
void compressGuarded(const QImage &image, const Layout &layout, const Options &options, bool last, Stripe &stripe) {
    try {
        compressStripe(image, layout, options, last, stripe);
    } catch (const std::bad_alloc &) {
        stripe.ok = false;
    }
}

void appendUInt32(QByteArray &out, quint32 value) {
    const quint32 big = qToBigEndian(value);
    out.append(reinterpret_cast<const char *>(&big), 4);
}

void appendChunk(QByteArray &out, const char type[4], const QByteArray &data) {
    appendUInt32(out, quint32(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    appendUInt32(
        out, quint32(crc32_z(0, reinterpret_cast<const Bytef *>(out.constData()) + start, size_t(out.size() - start))));
}

int stripeCount(const Layout &layout, int requested) {
    int count = requested;
    if (count <= 0) {
        const qsizetype bytes = layout.rowBytes * layout.height;
        const int processors = int(std::max(1u, std::thread::hardware_concurrency()));
        count = int(std::min<qsizetype>({bytes / kStripeBytes + 1, processors, kMaxStripes}));
    }
    return std::clamp(count, 1, layout.height);
}

// The image as 0xAARRGGBB rows: RGB32 and ARGB32 as they are, other colour
// formats converted (premultiplied alpha undone, as PNG stores it straight).
QImage argbRows(const QImage &image) {
    switch (image.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
            return image;
        default:
            return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
}

}  // namespace

RowFilter chooseFilter(const QImage &image, const Options &options) {
    if (!supports(image)) return RowFilter::up;
    const QImage rows = argbRows(image);
    return chooseStripeFilter(rows, rows.hasAlphaChannel() ? 4 : 3, 0, rows.height(), options);
}

bool supports(const QImage &image) {
    if (image.isNull() || image.colorSpace().isValid() || !image.textKeys().isEmpty()) return false;
    switch (image.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
        case QImage::Format_RGB888:
        case QImage::Format_BGR888:
        case QImage::Format_RGBX8888:
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBA8888_Premultiplied:
        case QImage::Format_RGB16:
            return true;
        default:
            return false;
    }
}

namespace {

// What a gathered PNG points into: the stripes' deflated rows and the bytes
// around them (signature, header chunks, each IDAT chunk's length, type and
// CRC, the end chunk).
struct Gathered {
    std::vector<Stripe> stripes;
    QByteArray glue;
};

// A range of the glue, as offsets: the glue may still move while it grows.
struct GlueRange {
    qsizetype offset = 0;
    qsizetype length = 0;
};

}  // namespace

std::optional<GatheredBytes> encodeGathered(const QImage &source, const Options &options) {
    if (!supports(source)) return std::nullopt;
    const QImage image = argbRows(source);
    if (image.isNull()) return std::nullopt;
    Layout layout;
    layout.width = image.width();
    layout.height = image.height();
    layout.channels = image.hasAlphaChannel() ? 4 : 3;
    layout.rowBytes = qsizetype(layout.width) * layout.channels;

    auto gathered = std::make_shared<Gathered>();
    std::vector<Stripe> &stripes = gathered->stripes;
    stripes.resize(size_t(stripeCount(layout, options.stripes)));
    const int count = int(stripes.size());
    for (int i = 0; i < count; ++i) {
        stripes[size_t(i)].firstRow = int(qint64(layout.height) * i / count);
        stripes[size_t(i)].endRow = int(qint64(layout.height) * (i + 1) / count);
    }
    {
        std::vector<std::jthread> workers;
        workers.reserve(size_t(count - 1));
        for (int i = 1; i < count; ++i) {
            const auto job = [&, i] { compressGuarded(image, layout, options, i == count - 1, stripes[size_t(i)]); };
            try {
                workers.emplace_back(job);
            } catch (const std::system_error &) {
                job();  // no thread to be had: this one does the stripe
            }
        }
        compressGuarded(image, layout, options, count == 1, stripes[0]);
    }  // the workers join here
    if (!std::all_of(stripes.begin(), stripes.end(), [](const Stripe &s) { return s.ok; })) return std::nullopt;

    uLong adler = stripes[0].adler;
    for (size_t i = 1; i < stripes.size(); ++i)
        adler = adler32_combine(adler, stripes[i].adler, z_off_t(stripes[i].filteredLength));

    // The file: the glue's ranges with each stripe's chunks between them.
    // Each entry is a glue range, or (stripe >= 0) a chunk's data.
    struct Piece {
        GlueRange glue;
        int stripe = -1;
        size_t chunk = 0;
    };
    std::vector<Piece> pieces;
    QByteArray &glue = gathered->glue;
    qsizetype chunkCount = 0;
    for (const Stripe &stripe : stripes) chunkCount += qsizetype(stripe.chunks.size());
    glue.reserve(128 + 16 * chunkCount);
    qsizetype glueStart = 0;
    const auto cutGlue = [&] {
        if (glue.size() > glueStart) pieces.push_back({{glueStart, glue.size() - glueStart}});
        glueStart = glue.size();
    };

    glue.append("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendUInt32(header, quint32(layout.width));
    appendUInt32(header, quint32(layout.height));
    header.append(char(8));                             // bit depth
    header.append(char(layout.channels == 4 ? 6 : 2));  // colour type RGBA / RGB
    header.append(3, char(0));                          // deflate, adaptive filtering, no interlace
    appendChunk(glue, "IHDR", header);
    if (options.pixelsPerMetre) {
        QByteArray phys;
        appendUInt32(phys, *options.pixelsPerMetre);
        appendUInt32(phys, *options.pixelsPerMetre);
        phys.append(char(1));  // unit: metre
        appendChunk(glue, "pHYs", phys);
    }

    // The zlib header: 32K window, and the level class readers may show.
    const int level = std::clamp(options.zlibLevel, 0, 9);
    const uchar levelFlags = level <= 1 ? 0x01 : level <= 5 ? 0x5e : level == 6 ? 0x9c : 0xda;
    const uchar zlibHeader[2] = {0x78, levelFlags};
    appendChunk(glue, "IDAT", QByteArray(reinterpret_cast<const char *>(zlibHeader), 2));

    quint32 trailer = qToBigEndian(quint32(adler));
    for (size_t s = 0; s < stripes.size(); ++s) {
        const Stripe &stripe = stripes[s];
        for (size_t c = 0; c < stripe.chunks.size(); ++c) {
            const Chunk &chunk = stripe.chunks[c];
            const bool closing = s + 1 == stripes.size() && c + 1 == stripe.chunks.size();
            // The Adler-32 trailer rides in the stream's last chunk; its CRC
            // goes on from the one the worker computed.
            appendUInt32(glue, quint32(chunk.length + (closing ? 4 : 0)));
            glue.append("IDAT", 4);
            cutGlue();
            pieces.push_back({{}, int(s), c});
            uLong crc = chunk.crc;
            if (closing) {
                glue.append(reinterpret_cast<const char *>(&trailer), 4);
                crc = crc32_z(crc, reinterpret_cast<const Bytef *>(&trailer), 4);
            }
            appendUInt32(glue, quint32(crc));
        }
    }
    appendChunk(glue, "IEND", QByteArray());
    cutGlue();

    QList<QByteArrayView> ranges;
    ranges.reserve(qsizetype(pieces.size()));
    for (const Piece &piece : pieces) {
        if (piece.stripe < 0) {
            ranges.append(QByteArrayView(glue.constData() + piece.glue.offset, piece.glue.length));
        } else {
            const Stripe &stripe = stripes[size_t(piece.stripe)];
            const Chunk &chunk = stripe.chunks[piece.chunk];
            ranges.append(QByteArrayView(stripe.deflated.data() + chunk.offset, chunk.length));
        }
    }
    return GatheredBytes(std::move(gathered), std::move(ranges));
}

std::optional<QByteArray> encode(const QImage &image, const Options &options) {
    std::optional<GatheredBytes> png = encodeGathered(image, options);
    if (!png) return std::nullopt;
    return png->joined();
}

}  // namespace PngStripeEncoder
