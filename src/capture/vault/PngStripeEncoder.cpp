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
#include <iterator>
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

// The rows a filter trial deflates: the stripe's first rows, at least this
// many, or one in this many of its rows where that is more.
constexpr int kTrialRows = 8;
constexpr int kTrialShare = 32;

int trialRowCount(int rows) {
    return std::min(rows, std::max(kTrialRows, rows / kTrialShare));
}

// A raw deflate stream that ends itself. Not movable: zlib's state points
// back at the stream.
struct OwnedStream {
    z_stream stream{};
    bool live = false;
    OwnedStream() = default;
    OwnedStream(const OwnedStream &) = delete;
    OwnedStream &operator=(const OwnedStream &) = delete;
    ~OwnedStream() {
        if (live) deflateEnd(&stream);
    }
    bool start(const Options &options) {
        live = startRawDeflate(stream, options);
        return live;
    }
};

// The start of a stripe under its chosen filter. Each choosable filter
// filters the stripe's first rows (trialRowCount()) and deflates them as the
// start of the stripe's own stream; the smallest wins, and its stream goes
// on with the rest of the stripe, so only the other filters' trial is extra
// work. Up stays unless another is smaller by more than 2 %, so a sample
// that happened to favour another filter does not make the file larger than
// up alone would. With a filter fixed in the options there is no trial.
class StripeStart {
public:
    static constexpr int kCandidates = int(std::size(kChoosableFilters));

    StripeStart(const QImage &image, const Layout &layout, int firstRow, int endRow, const Options &options)
        : m_image(image), m_layout(layout), m_firstRow(firstRow) {
        if (options.filter) {
            m_filter = *options.filter;
            m_winner = 0;
            m_ok = m_streams[0].start(options);
            return;
        }
        m_rows = trialRowCount(endRow - firstRow);
        qsizetype sizes[kCandidates] = {};
        for (int c = 0; c < kCandidates; ++c) sizes[c] = trial(c, options);
        const int up = int(std::find(std::begin(kChoosableFilters), std::end(kChoosableFilters), RowFilter::up) -
                           std::begin(kChoosableFilters));
        m_winner = up;
        if (sizes[up] < 0) return;  // zlib failed
        for (int c = 0; c < kCandidates; ++c) {
            if (c != up && sizes[c] >= 0 && sizes[c] * 50 < sizes[up] * 49 && sizes[c] < sizes[m_winner]) m_winner = c;
        }
        m_filter = kChoosableFilters[m_winner];
        m_ok = true;
    }

    bool ok() const { return m_ok; }
    RowFilter filter() const { return m_filter; }
    // Rows the winner's stream has taken already (0 without a trial).
    int rows() const { return m_rows; }
    // The winner's stream, and what it wrote and took so far.
    z_stream &stream() { return m_streams[m_winner].stream; }
    const uchar *deflated() const { return m_outputs[m_winner].data(); }
    qsizetype deflatedLength() { return qsizetype(stream().total_out); }
    const uchar *filtered() const { return m_filtered[m_winner].data(); }
    qsizetype filteredLength() const { return m_rows * (m_layout.rowBytes + 1); }

private:
    // The deflated size of the trial's rows under candidate `c`, -1 when
    // zlib fails. The block is completed (not the stream), so the stream can
    // go on and its output so far is all but a few bits.
    qsizetype trial(int c, const Options &options) {
        OwnedStream &owned = m_streams[c];
        if (!owned.start(options)) return -1;
        const qsizetype rowBytes = m_layout.rowBytes;
        const qsizetype length = m_rows * (rowBytes + 1);
        m_filtered[c].resize(length);
        for (int i = 0; i < m_rows; ++i) {
            const int y = m_firstRow + i;
            filterSourceRow(kChoosableFilters[c], sourceRow(m_image, y), y > 0 ? sourceRow(m_image, y - 1) : nullptr,
                            m_filtered[c].data() + (rowBytes + 1) * i, m_layout.width, m_layout.channels);
        }
        z_stream &stream = owned.stream;
        m_outputs[c].resize(qsizetype(deflateBound(&stream, uLong(length))) + 64);
        stream.next_in = m_filtered[c].data();
        stream.avail_in = uInt(length);
        stream.next_out = m_outputs[c].data();
        stream.avail_out = uInt(m_outputs[c].size());
        if (deflate(&stream, Z_BLOCK) == Z_STREAM_ERROR || stream.avail_in != 0 || stream.avail_out == 0) return -1;
        return qsizetype(stream.total_out);
    }

    const QImage &m_image;
    Layout m_layout;
    int m_firstRow = 0;
    OwnedStream m_streams[kCandidates];
    Scratch m_filtered[kCandidates];
    Scratch m_outputs[kCandidates];
    RowFilter m_filter = RowFilter::up;
    int m_winner = 0;
    int m_rows = 0;
    bool m_ok = false;
};

// Filters and deflates the stripe's rows. Only the last stripe finishes the
// deflate stream; the others end with a sync flush so the next stripe's
// blocks can follow them directly.
void compressStripe(const QImage &image, const Layout &layout, const Options &options, bool last, Stripe &stripe) {
    StripeStart start(image, layout, stripe.firstRow, stripe.endRow, options);
    if (!start.ok()) return;
    const RowFilter filter = start.filter();
    z_stream &stream = start.stream();
    const int rows = stripe.endRow - stripe.firstRow;
    // Room for the whole stripe deflated, of which only what zlib writes is
    // ever touched; the trial's output comes first.
    stripe.deflated.resize(qsizetype(deflateBound(&stream, uLong((layout.rowBytes + 1) * rows))) + 64);
    const qsizetype begun = start.deflatedLength();
    if (begun > 0) std::memcpy(stripe.deflated.data(), start.deflated(), size_t(begun));
    stream.next_out = reinterpret_cast<Bytef *>(stripe.deflated.data()) + begun;
    stream.avail_out = uInt(stripe.deflated.size() - begun);
    if (start.rows() > 0) {
        stripe.adler = adler32_z(stripe.adler, start.filtered(), size_t(start.filteredLength()));
        stripe.filteredLength += start.filteredLength();
    }

    // None and up are filtered straight from the image's rows; the other
    // filters from packed copies of the row and the one above it.
    const bool fromSource = PngRowFilters::filtersFromSource(filter);
    const int bpp = layout.channels;
    const int firstNew = stripe.firstRow + start.rows();
    Scratch prevBuffer, rowBuffer;
    uchar *prev = nullptr, *row = nullptr;
    if (!fromSource) {
        prevBuffer.resize(layout.rowBytes);
        rowBuffer.resize(layout.rowBytes);
        prev = prevBuffer.data();
        row = rowBuffer.data();
        if (firstNew > 0)
            packRow(sourceRow(image, firstNew - 1), prev, layout.width, bpp);
        else
            std::memset(prev, 0, size_t(layout.rowBytes));  // the row above the image
    }
    const int rowsPerBlock = int(std::max<qsizetype>(1, kBlockBytes / (layout.rowBytes + 1)));
    Scratch block((layout.rowBytes + 1) * std::min(rowsPerBlock, rows));
    bool ok = true;
    for (int y = firstNew; ok && y < stripe.endRow;) {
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
    Layout layout;
    layout.width = rows.width();
    layout.height = rows.height();
    layout.channels = rows.hasAlphaChannel() ? 4 : 3;
    layout.rowBytes = qsizetype(layout.width) * layout.channels;
    Options choosing = options;
    choosing.filter = std::nullopt;
    return StripeStart(rows, layout, 0, rows.height(), choosing).filter();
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
