/*
 * Cuts a patch out of an image and blurs or pixelates it in place. A blur is a list of
 * one-dimensional passes, run first along all rows and then down all columns, which together equal
 * the two-dimensional filter. Pixelation works out the cell edges of each axis once and averages
 * every cell between them. Work is shared through parallelFor, with each part writing only its own
 * rows, column strips or rows of cells, so the parts need no locks. All four bytes of a pixel get
 * the same arithmetic, which keeps premultiplied colours from exceeding their alpha.
 */
#include "editor/model/RedactionFilter.h"

#include "editor/model/ParallelFor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

namespace {

// ---- separable passes

// Rows are filtered one at a time in a small buffer; columns in strips of a
// few dozen side by side, which sit next to each other in memory, so a pass
// down a strip is one long loop over contiguous bytes per row. Both are split
// over threads for large images and need no image-sized scratch memory.

// One pass: `in` to `out`, either along a row of `n` pixels (4 bytes each) or
// down a strip of `n` rows of `rowBytes` bytes. Edges are clamped.
struct Pass {
    // For both functions `out` must not overlap `in`: later pixels still read input at positions
    // whose output is already written.
    std::function<void(const uint8_t *in, uint8_t *out, int n)> row;
    std::function<void(const uint8_t *in, uint8_t *out, int rowBytes, int n)> strip;
};

// 24-bit fixed point keeps every product of a box sum within 32 bits for
// radii up to 32 000 and rounds a flat area back to itself.
uint32_t boxScale(int r) {
    // The reciprocal of the window width, so that dividing by it becomes a multiplication and a
    // shift. For r = 1 it is 5592405; a flat 255 sums to 765, and 765 * 5592405 plus kBoxHalf,
    // shifted right by 24, gives 255 again.
    return static_cast<uint32_t>(std::lround(16777216.0 / (2 * r + 1)));
}
// Half of 2^24, added before the shift so that it rounds to nearest and does not truncate.
constexpr uint32_t kBoxHalf = 1u << 23;

// A box filter with a running sum: the window of 2r + 1 pixels moves by one pixel at a time,
// adding the one that enters and subtracting the one that leaves, so the cost per pixel does not
// grow with the radius.
Pass boxPass(int r) {
    Pass pass;
    pass.row = [r](const uint8_t *in, uint8_t *out, int n) {
        const uint32_t inv = boxScale(r);
        auto px = [&](int i) { return in + 4 * qsizetype(std::clamp(i, 0, n - 1)); };
        uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (int i = -r; i <= r; ++i) {
            const uint8_t *p = px(i);
            s0 += p[0], s1 += p[1], s2 += p[2], s3 += p[3];
        }
        // Writes pixel i from the window centred on it, and only then slides the sums on to i + 1.
        // An add smaller than its sub wraps around in unsigned arithmetic, but the sum still comes
        // out right because the true total is never negative.
        auto step = [&](int i, const uint8_t *add, const uint8_t *sub) {
            uint8_t *o = out + 4 * qsizetype(i);
            o[0] = static_cast<uint8_t>((s0 * inv + kBoxHalf) >> 24);
            o[1] = static_cast<uint8_t>((s1 * inv + kBoxHalf) >> 24);
            o[2] = static_cast<uint8_t>((s2 * inv + kBoxHalf) >> 24);
            o[3] = static_cast<uint8_t>((s3 * inv + kBoxHalf) >> 24);
            s0 += uint32_t(add[0]) - sub[0], s1 += uint32_t(add[1]) - sub[1];
            s2 += uint32_t(add[2]) - sub[2], s3 += uint32_t(add[3]) - sub[3];
        };
        // Clamped reads only where the window reaches past an end.
        const int inner0 = std::min(n, r), inner1 = std::max(inner0, n - r - 1);
        // With n = 10 and r = 2, pixels 0 and 1 and pixels 7 to 9 take the clamped loops, and 2 to
        // 6 the direct one, whose reads stay within 0 and 9. When n is at most 2r + 1 the direct
        // loop is empty.
        int i = 0;
        for (; i < inner0; ++i) step(i, px(i + r + 1), px(i - r));
        for (; i < inner1; ++i) step(i, in + 4 * qsizetype(i + r + 1), in + 4 * qsizetype(i - r));
        for (; i < n; ++i) step(i, px(i + r + 1), px(i - r));
    };
    pass.strip = [r](const uint8_t *in, uint8_t *out, int rowBytes, int n) {
        const uint32_t inv = boxScale(r);
        // One running sum for each byte of a strip row. Neighbouring bytes never mix in a vertical
        // pass, so channels need no separate handling.
        std::vector<uint32_t> sum(rowBytes, 0);
        uint32_t *acc = sum.data();
        auto row = [&](int y) { return in + qsizetype(std::clamp(y, 0, n - 1)) * rowBytes; };
        for (int y = -r; y <= r; ++y) {
            const uint8_t *p = row(y);
            for (int i = 0; i < rowBytes; ++i) acc[i] += p[i];
        }
        for (int y = 0; y < n; ++y) {
            uint8_t *o = out + qsizetype(y) * rowBytes;
            for (int i = 0; i < rowBytes; ++i) o[i] = static_cast<uint8_t>((acc[i] * inv + kBoxHalf) >> 24);
            const uint8_t *add = row(y + r + 1), *sub = row(y - r);
            for (int i = 0; i < rowBytes; ++i) acc[i] += uint32_t(add[i]) - uint32_t(sub[i]);
        }
    };
    return pass;
}

// 16-bit weights of a sampled Gaussian summing to exactly 65536.
std::vector<uint32_t> gaussianWeights(double sigma, int radius) {
    // For sigma 1 and radius 3 the floored weights are 290, 3539, 15862, 26152 and the same back
    // down, 65534 in all, so the centre gets 2 more. Rounding down keeps the sum from passing
    // 65536, which would make the unsigned remainder wrap. Without the exact total, flat areas
    // could change shade.
    std::vector<double> g(2 * radius + 1);
    double total = 0;
    for (int i = -radius; i <= radius; ++i) total += g[i + radius] = std::exp(-0.5 * i * i / (sigma * sigma));
    std::vector<uint32_t> weights(g.size());
    uint32_t sum = 0;
    for (size_t i = 0; i < g.size(); ++i) sum += weights[i] = static_cast<uint32_t>(std::floor(g[i] / total * 65536.0));
    weights[radius] += 65536 - sum;  // the remainder on the centre
    return weights;
}

// Weighs every pixel in the window directly, so the cost grows with sigma. gaussianBlur uses it
// only below kBoxSigma, where the radius is at most 9. The weights are captured by value because
// the lambdas outlive this call.
Pass kernelPass(double sigma) {
    const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
    const std::vector<uint32_t> weights = gaussianWeights(sigma, radius);
    Pass pass;
    pass.row = [radius, weights](const uint8_t *in, uint8_t *out, int n) {
        auto at = [&](int i, int k, bool clamp) {
            return in + 4 * qsizetype(clamp ? std::clamp(i + k, 0, n - 1) : i + k);
        };
        for (int i = 0; i < n; ++i) {
            // Only pixels within `radius` of an end need clamped reads; the others skip that cost.
            const bool clamp = i < radius || i + radius >= n;
            // Starting at 32768, half of 65536, makes the final shift by 16 round to nearest. The
            // largest sum, 255 * 65536 + 32768, fits easily in 32 bits.
            uint32_t a0 = 32768, a1 = 32768, a2 = 32768, a3 = 32768;
            for (int k = -radius; k <= radius; ++k) {
                const uint8_t *p = at(i, k, clamp);
                const uint32_t w = weights[k + radius];
                a0 += w * p[0], a1 += w * p[1], a2 += w * p[2], a3 += w * p[3];
            }
            uint8_t *o = out + 4 * qsizetype(i);
            o[0] = static_cast<uint8_t>(std::min<uint32_t>(a0 >> 16, 255));
            o[1] = static_cast<uint8_t>(std::min<uint32_t>(a1 >> 16, 255));
            o[2] = static_cast<uint8_t>(std::min<uint32_t>(a2 >> 16, 255));
            o[3] = static_cast<uint8_t>(std::min<uint32_t>(a3 >> 16, 255));
        }
    };
    pass.strip = [radius, weights](const uint8_t *in, uint8_t *out, int rowBytes, int n) {
        std::vector<uint32_t> sum(rowBytes);
        uint32_t *acc = sum.data();
        for (int y = 0; y < n; ++y) {
            std::fill(sum.begin(), sum.end(), 32768u);
            for (int k = -radius; k <= radius; ++k) {
                const uint8_t *p = in + qsizetype(std::clamp(y + k, 0, n - 1)) * rowBytes;
                const uint32_t w = weights[k + radius];
                for (int i = 0; i < rowBytes; ++i) acc[i] += w * p[i];
            }
            uint8_t *o = out + qsizetype(y) * rowBytes;
            for (int i = 0; i < rowBytes; ++i) o[i] = static_cast<uint8_t>(std::min<uint32_t>(acc[i] >> 16, 255));
        }
    };
    return pass;
}

void passRows(uchar *bits, qsizetype bpl, int width, int height, const std::vector<Pass> &passes) {
    const qint64 work = qint64(width) * height * qint64(passes.size());
    parallelFor(height, work, [&](int y0, int y1) {
        // The scratch rows belong to one part, so threads never share them.
        std::vector<uint8_t> a(size_t(width) * 4), b(size_t(width) * 4);
        for (int y = y0; y < y1; ++y) {
            uint8_t *line = bits + qsizetype(y) * bpl;
            const uint8_t *from = line;
            for (size_t i = 0; i < passes.size(); ++i) {
                // The last pass writes back into the image, unless it would
                // read from there too.
                uint8_t *to = i % 2 ? b.data() : a.data();
                if (i + 1 == passes.size() && from != line) to = line;
                passes[i].row(from, to, width);
                from = to;
            }
            // Three passes go from the line to a, to b and back into the line, so nothing is left
            // to copy. A single pass ends in a and is copied back here.
            if (from != line) std::memcpy(line, from, size_t(width) * 4);
        }
    });
}

void passColumns(uchar *bits, qsizetype bpl, int width, int height, const std::vector<Pass> &passes) {
    constexpr int kColumns = 32;
    // Rounded up so a narrow last strip is kept: a width of 100 gives 4 strips, the last with 4
    // columns.
    const int chunks = (width + kColumns - 1) / kColumns;
    const qint64 work = qint64(width) * height * qint64(passes.size());
    parallelFor(chunks, work, [&](int c0, int c1) {
        std::vector<uint8_t> a, b;
        for (int c = c0; c < c1; ++c) {
            const int x0 = c * kColumns, rowBytes = (std::min(width, x0 + kColumns) - x0) * 4;
            a.resize(size_t(rowBytes) * height);
            b.resize(size_t(rowBytes) * height);
            for (int y = 0; y < height; ++y) {
                // Gathers the strip into contiguous rows, leaving out the rest of each image line.
                std::memcpy(a.data() + qsizetype(y) * rowBytes, bits + qsizetype(y) * bpl + x0 * 4, rowBytes);
            }
            uint8_t *from = a.data(), *to = b.data();
            for (const Pass &pass : passes) {
                pass.strip(from, to, rowBytes, height);
                // After the swap `from` holds the newest result, so the copy back is right for any
                // number of passes.
                std::swap(from, to);
            }
            for (int y = 0; y < height; ++y) {
                std::memcpy(bits + qsizetype(y) * bpl + x0 * 4, from + qsizetype(y) * rowBytes, rowBytes);
            }
        }
    });
}

// bits() may detach the image, so it is called here, before any part runs. The column passes need
// finished rows, which holds because parallelFor returns only when all its parts are done.
void separableBlur(QImage &image, const std::vector<Pass> &passes) {
    passRows(image.bits(), image.bytesPerLine(), image.width(), image.height(), passes);
    passColumns(image.bits(), image.bytesPerLine(), image.width(), image.height(), passes);
}

// Radii of three box filters whose combined variance is closest to sigma²
// (odd widths, the narrower ones first).
std::array<int, 3> boxRadii(double sigma) {
    constexpr int n = 3;
    // A box of odd width w has variance (w² - 1) / 12, and variances of successive passes add up.
    // For sigma 3 the ideal width is 6.08, so wl is 5 and wu 7; mIdeal is 1.5, m becomes 2, and
    // the radii are 2, 2 and 3.
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int wl = static_cast<int>(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double mIdeal = (12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
    const int m = static_cast<int>(std::lround(mIdeal));
    std::array<int, 3> radii{};
    for (int i = 0; i < n; ++i) radii[i] = ((i < m ? wl : wu) - 1) / 2;
    return radii;
}

// ---- pixelate

// Cell boundaries along one axis of `n` pixels: pixel i lies in the cell
// floor((i + 0.5 - anchor) / size). Returns the first pixel of every cell
// and n at the end; cut cells narrower than half a cell merge inwards.
std::vector<int> cellEdges(int n, double size, double anchor) {
    // With n = 10, size 4 and anchor 1 the raw edges are 0, 1, 5, 9, 10. The one-pixel cells at
    // both ends are under half a cell, so the result is 0, 5, 10.
    std::vector<int> edges{0};
    // floor matters left of the anchor: truncation would give the cells on both sides of it the
    // same number 0.
    long long current = static_cast<long long>(std::floor((0.5 - anchor) / size));
    for (int i = 1; i < n; ++i) {
        const long long cell = static_cast<long long>(std::floor((i + 0.5 - anchor) / size));
        if (cell != current) {
            edges.push_back(i);
            current = cell;
        }
    }
    edges.push_back(n);
    // The size checks keep 0 and n in the list, so even an image smaller than a cell has one cell.
    if (edges.size() > 2 && edges[1] - edges[0] < size / 2) edges.erase(edges.begin() + 1);
    if (edges.size() > 2 && edges[edges.size() - 1] - edges[edges.size() - 2] < size / 2) {
        edges.erase(edges.end() - 2);
    }
    return edges;
}

}  // namespace

namespace RedactionFilter {

QImage cutOut(const QImage &source, const QRect &area) {
    const QRect r = area.intersected(source.rect());
    if (r.isEmpty()) return QImage();
    const QImage::Format f = source.format();
    if (f != QImage::Format_ARGB32_Premultiplied && f != QImage::Format_RGB32) {
        return source.copy(r).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // RGB32 pixels are opaque premultiplied pixels once their padding byte
    // reads 0xff (the screen may leave it at anything).
    const quint32 opaque = f == QImage::Format_RGB32 ? 0xff000000u : 0u;
    QImage out(r.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return out;
    uchar *bits = out.bits();
    const qsizetype bpl = out.bytesPerLine();
    // A plain copy is counted at a quarter of its pixels, so a second thread joins only from
    // 2097152 pixels up.
    parallelFor(r.height(), qint64(r.width()) * r.height() / 4, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar *from = source.constScanLine(r.top() + y) + qsizetype(r.left()) * 4;
            uchar *to = bits + qsizetype(y) * bpl;
            if (!opaque) {
                std::memcpy(to, from, size_t(r.width()) * 4);
                continue;
            }
            const auto *in = reinterpret_cast<const quint32 *>(from);
            auto *outRow = reinterpret_cast<quint32 *>(to);
            for (int x = 0; x < r.width(); ++x) outRow[x] = in[x] | opaque;
        }
    });
    return out;
}

void gaussianBlur(QImage &image, double sigma) {
    // Written as a negation so that NaN is turned away too; the image then stays as it was.
    if (image.isNull() || !(sigma > 0)) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    }
    if (sigma >= kBoxSigma) {
        const std::array<int, 3> radii = boxRadii(sigma);
        separableBlur(image, {boxPass(radii[0]), boxPass(radii[1]), boxPass(radii[2])});
    } else {
        separableBlur(image, {kernelPass(sigma)});
    }
}

void pixelate(QImage &image, double cellSize, QPointF anchor) {
    // Cells under one pixel, and NaN, leave the image unchanged.
    if (image.isNull() || !(cellSize >= 1)) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    }
    const std::vector<int> xs = cellEdges(image.width(), cellSize, anchor.x());
    const std::vector<int> ys = cellEdges(image.height(), cellSize, anchor.y());
    const qsizetype bpl = image.bytesPerLine();
    uint8_t *bits = image.bits();
    const qint64 work = qint64(image.width()) * image.height() * 2;
    // Parts are whole rows of cells, so no cell is averaged by one thread while another overwrites
    // it.
    parallelFor(static_cast<int>(ys.size() - 1), work, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            for (size_t c = 0; c + 1 < xs.size(); ++c) {
                uint64_t sum[4] = {0, 0, 0, 0};
                for (int y = ys[r]; y < ys[r + 1]; ++y) {
                    const uint8_t *p = bits + qsizetype(y) * bpl + qsizetype(xs[c]) * 4;
                    for (int x = xs[c]; x < xs[c + 1]; ++x, p += 4) {
                        for (int k = 0; k < 4; ++k) sum[k] += p[k];
                    }
                }
                const uint64_t count = uint64_t(xs[c + 1] - xs[c]) * uint64_t(ys[r + 1] - ys[r]);
                uint8_t avg[4];
                // Adding half the count rounds to nearest: a sum of 7 over 4 pixels gives 2. The
                // count is never zero because the edges strictly increase.
                for (int k = 0; k < 4; ++k) avg[k] = static_cast<uint8_t>((sum[k] + count / 2) / count);
                for (int y = ys[r]; y < ys[r + 1]; ++y) {
                    uint8_t *p = bits + qsizetype(y) * bpl + qsizetype(xs[c]) * 4;
                    for (int x = xs[c]; x < xs[c + 1]; ++x, p += 4) std::memcpy(p, avg, 4);
                }
            }
        }
    });
}

}  // namespace RedactionFilter
