#include "capture/vault/PngRowFilters.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define QUIBRA_PNG_SHUFFLE 1
#endif

namespace PngRowFilters {

namespace {

uchar paethPredictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uchar(a);
    return uchar(pb <= pc ? b : c);
}

// Each byte of `a` less the same byte of `b`, modulo 256.
constexpr quint32 bytewiseDifference(quint32 a, quint32 b) {
    constexpr quint32 high = 0x80808080u;
    return ((a | high) - (b & ~high)) ^ ((a ^ ~b) & high);
}

// Pixels [from, width) of the row, one at a time; with `above`, their
// bytewise differences from the row above.
void packPixels(const QRgb *row, const QRgb *above, uchar *out, int from, int width, int channels) {
    for (int x = from; x < width; ++x, out += channels) {
        const QRgb p = above ? bytewiseDifference(row[x], above[x]) : row[x];
        out[0] = uchar(p >> 16);
        out[1] = uchar(p >> 8);
        out[2] = uchar(p);
        if (channels == 4) out[3] = uchar(p >> 24);
    }
}

#ifdef QUIBRA_PNG_SHUFFLE
// Four pixels a step: one load (less the row above's), one byte shuffle to
// R,G,B[,A], one store. An RGB step stores 16 bytes of which 12 count, so
// it stops while at least two pixels are left for the next store to cover.
template <bool kDifference>
__attribute__((target("ssse3"))) int shufflePixels(const QRgb *row, const QRgb *above, uchar *out, int width,
                                                   int channels) {
    int x = 0;
    const auto load = [&](int at) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + at));
        if constexpr (kDifference)
            return _mm_sub_epi8(pixels, _mm_loadu_si128(reinterpret_cast<const __m128i *>(above + at)));
        return pixels;
    };
    if (channels == 4) {
        const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
        for (; x + 4 <= width; x += 4, out += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(load(x), order));
    } else {
        const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
        for (; x + 6 <= width; x += 4, out += 12)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(load(x), order));
    }
    return x;
}

bool hasShuffle() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

}  // namespace

void packRow(const QRgb *source, uchar *out, int width, int channels) {
    if (channels == 4) {
        for (int x = 0; x < width; ++x, out += 4) {
            const QRgb p = source[x];
            out[0] = uchar(p >> 16);
            out[1] = uchar(p >> 8);
            out[2] = uchar(p);
            out[3] = uchar(p >> 24);
        }
    } else {
        int x = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // Byte-swapped and shifted, a pixel is R,G,B,0 in memory: one
            // four-byte store per pixel, whose last byte the next pixel's
            // store overwrites (the row's last pixel is written bytewise).
            for (; x + 1 < width; ++x, out += 3) {
                const quint32 rgb0 = __builtin_bswap32(source[x]) >> 8;
                std::memcpy(out, &rgb0, 4);
            }
        }
        for (; x < width; ++x, out += 3) {
            const QRgb p = source[x];
            out[0] = uchar(p >> 16);
            out[1] = uchar(p >> 8);
            out[2] = uchar(p);
        }
    }
}

void filterRow(RowFilter filter, const uchar *row, const uchar *prev, uchar *out, qsizetype n, int bpp) {
    *out++ = uchar(filter);
    switch (filter) {
        case RowFilter::none:
            std::memcpy(out, row, size_t(n));
            break;
        case RowFilter::sub:
            std::memcpy(out, row, size_t(bpp));
            for (qsizetype i = bpp; i < n; ++i) out[i] = uchar(row[i] - row[i - bpp]);
            break;
        case RowFilter::up:
            for (qsizetype i = 0; i < n; ++i) out[i] = uchar(row[i] - prev[i]);
            break;
        case RowFilter::average:
            for (qsizetype i = 0; i < bpp; ++i) out[i] = uchar(row[i] - (prev[i] >> 1));
            for (qsizetype i = bpp; i < n; ++i) out[i] = uchar(row[i] - ((row[i - bpp] + prev[i]) >> 1));
            break;
        case RowFilter::paeth:
            for (qsizetype i = 0; i < bpp; ++i) out[i] = uchar(row[i] - prev[i]);
            for (qsizetype i = bpp; i < n; ++i)
                out[i] = uchar(row[i] - paethPredictor(row[i - bpp], prev[i], prev[i - bpp]));
            break;
    }
}

void filterSourceRow(RowFilter filter, const QRgb *row, const QRgb *above, uchar *out, int width, int channels) {
    *out++ = uchar(filter);
    // None, and up under the image's first row (the row above is all zero),
    // are the packed pixels themselves.
    if (filter != RowFilter::up) above = nullptr;
    int x = 0;
#ifdef QUIBRA_PNG_SHUFFLE
    if (hasShuffle()) {
        x = above ? shufflePixels<true>(row, above, out, width, channels)
                  : shufflePixels<false>(row, above, out, width, channels);
    }
#endif
    packPixels(row, above, out + qsizetype(x) * channels, x, width, channels);
}

}  // namespace PngRowFilters
