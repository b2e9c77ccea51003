#include "capture/vault/PngReducedReader.h"

#include <QIODevice>

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace PngReducedReader {

namespace {

// Far beyond any capture (the tallest Scroll Snips are some ten thousand
// rows), and a row of the widest still fits a few megabytes.
constexpr png_uint_32 kMaxWidth = 1u << 17;
constexpr png_uint_32 kMaxHeight = 1u << 22;
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;

// libpng reports a failure by jumping back to the setjmp of the call that
// ran into it; these functions hold no C++ objects that jump would skip.
void readFromDevice(png_structp png, png_bytep data, size_t length) {
    auto *device = static_cast<QIODevice *>(png_get_io_ptr(png));
    if (device->read(reinterpret_cast<char *>(data), qint64(length)) != qint64(length)) png_error(png, "cut short");
}

[[noreturn]] void failQuietly(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool opaque = true;
    bool supported = false;
};

// Reads the chunks before the pixels and asks libpng for rows of 8-bit
// RGBA whatever the stored format (palette, grey, 16 bits, a transparent
// colour), with 0xff as the alpha of opaque pictures.
void readHeaderChunks(png_structp png, png_infop info, Header &header) {
    png_read_info(png, info);
    int depth = 0;
    int colour = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &header.width, &header.height, &depth, &colour, &interlace, nullptr, nullptr);
    // Interlaced rows come in seven passes over the whole image; an Exif
    // chunk may turn the picture. Both are left to the full decoder.
    if (interlace != PNG_INTERLACE_NONE || png_get_valid(png, info, PNG_INFO_eXIf)) return;
    const bool transparentColour = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    header.opaque = !(colour & PNG_COLOR_MASK_ALPHA) && !transparentColour;
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (transparentColour) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (!(colour & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (header.opaque) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    header.supported = png_get_channels(png, info) == 4 && png_get_bit_depth(png, info) == 8 &&
                       png_get_rowbytes(png, info) == size_t(header.width) * 4;
}

bool readHeader(png_structp png, png_infop info, Header &header) {
    if (setjmp(png_jmpbuf(png))) return false;
    readHeaderChunks(png, info, header);
    return true;
}

// What the row loop works with: plain memory made ready by the caller.
struct Reduction {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int targetWidth = 0;
    int targetHeight = 0;
    bool opaque = true;
    uint8_t *row = nullptr;            // one source row, RGBA
    const int *column = nullptr;       // each source column's target column
    const int *columnCount = nullptr;  // how many source columns each target column takes
    uint64_t *sums = nullptr;          // per target column: red, green, blue, alpha
    uchar *bits = nullptr;             // the reduced image
    qsizetype bytesPerLine = 0;
};

// Each target pixel is the mean of the source pixels that fall on it;
// colours are weighted by their alpha, so a transparent pixel's colour
// counts for nothing.
void addRow(const Reduction &r) {
    const uint8_t *pixel = r.row;
    if (r.opaque) {
        for (png_uint_32 x = 0; x < r.width; ++x, pixel += 4) {
            uint64_t *sum = r.sums + 4 * r.column[x];
            sum[0] += pixel[0];
            sum[1] += pixel[1];
            sum[2] += pixel[2];
        }
        return;
    }
    for (png_uint_32 x = 0; x < r.width; ++x, pixel += 4) {
        uint64_t *sum = r.sums + 4 * r.column[x];
        const unsigned alpha = pixel[3];
        sum[0] += pixel[0] * alpha;
        sum[1] += pixel[1] * alpha;
        sum[2] += pixel[2] * alpha;
        sum[3] += alpha;
    }
}

void emitRow(const Reduction &r, int targetRow, uint64_t rows) {
    auto *out = reinterpret_cast<uint32_t *>(r.bits + targetRow * r.bytesPerLine);
    for (int x = 0; x < r.targetWidth; ++x) {
        uint64_t *sum = r.sums + 4 * x;
        const uint64_t n = rows * uint64_t(r.columnCount[x]);
        uint32_t red, green, blue, alpha;
        if (r.opaque) {
            red = uint32_t((sum[0] + n / 2) / n);
            green = uint32_t((sum[1] + n / 2) / n);
            blue = uint32_t((sum[2] + n / 2) / n);
            alpha = 255;
        } else {
            // Premultiplied: the colour sums already carry alpha × 255.
            const uint64_t scale = 255 * n;
            alpha = uint32_t((sum[3] + n / 2) / n);
            red = std::min(alpha, uint32_t((sum[0] + scale / 2) / scale));
            green = std::min(alpha, uint32_t((sum[1] + scale / 2) / scale));
            blue = std::min(alpha, uint32_t((sum[2] + scale / 2) / scale));
        }
        out[x] = (alpha << 24) | (red << 16) | (green << 8) | blue;
        sum[0] = sum[1] = sum[2] = sum[3] = 0;
    }
}

void reduceRows(png_structp png, const Reduction &r) {
    int targetRow = 0;
    uint64_t rows = 0;
    for (png_uint_32 y = 0; y < r.height; ++y) {
        png_read_row(png, r.row, nullptr);
        addRow(r);
        ++rows;
        const int next = int(uint64_t(y + 1) * uint64_t(r.targetHeight) / r.height);
        if (next != targetRow || y + 1 == r.height) {
            emitRow(r, targetRow, rows);
            targetRow = next;
            rows = 0;
        }
    }
}

bool readRows(png_structp png, const Reduction &reduction) {
    if (setjmp(png_jmpbuf(png))) return false;
    reduceRows(png, reduction);
    return true;
}

}  // namespace

std::optional<QImage> read(QIODevice &device, const std::function<QSize(const QSize &stored)> &reducedSize) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failQuietly, ignoreWarning);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    struct Release {
        png_structp &png;
        png_infop &info;
        ~Release() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    } release{png, info};
    if (!info) return std::nullopt;
    png_set_read_fn(png, &device, readFromDevice);
    png_set_user_limits(png, kMaxWidth, kMaxHeight);
    // A chunk's declared length is allocated before its bytes are read, and
    // Debian's libpng sets no bound: a few bytes claiming a 1.9 GB text chunk
    // cost 1.9 GB. No chunk we read comes near this; a larger one fails the
    // read as a damaged file.
    // libpng reports an oversized chunk as a "benign" error, which readers
    // take as a warning by default and then allocate anyway.
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_benign_errors(png, 0);

    Header header;
    if (!readHeader(png, info, header) || !header.supported) return std::nullopt;
    const QSize stored(int(header.width), int(header.height));
    const QSize target = reducedSize(stored);
    if (target.isEmpty() || target.width() > stored.width() || target.height() > stored.height() || target == stored)
        return std::nullopt;

    QImage image(target, header.opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    std::vector<uint8_t> row(size_t(header.width) * 4);
    std::vector<int> column(header.width);
    std::vector<int> columnCount(size_t(target.width()), 0);
    for (png_uint_32 x = 0; x < header.width; ++x) {
        column[x] = int(uint64_t(x) * uint64_t(target.width()) / header.width);
        ++columnCount[size_t(column[x])];
    }
    std::vector<uint64_t> sums(size_t(target.width()) * 4, 0);
    const Reduction reduction{header.width,  header.height, target.width(),      target.height(),
                              header.opaque, row.data(),    column.data(),       columnCount.data(),
                              sums.data(),   image.bits(),  image.bytesPerLine()};
    if (!readRows(png, reduction)) return std::nullopt;
    return image;
}

}  // namespace PngReducedReader
