#include "editor/model/RedactionFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Runs body(begin, end) over [0, n) split in contiguous parts, on several
// threads when there is enough work to pay for them.
void parallelFor(int n, qint64 work, const std::function<void(int, int)> &body) {
    constexpr qint64 kWorkPerThread = 1 << 18;
    const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int threads = static_cast<int>(std::clamp<qint64>(work / kWorkPerThread, 1, std::min(hardware, n)));
    if (threads <= 1) {
        body(0, n);
        return;
    }
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (int t = 1; t < threads; ++t) {
        pool.emplace_back([&, t] {
            body(static_cast<int>(qint64(n) * t / threads), static_cast<int>(qint64(n) * (t + 1) / threads));
        });
    }
    body(0, static_cast<int>(n / threads));
    for (std::thread &th : pool) th.join();
}

// ---- box passes

// Widths of three box filters whose combined variance is closest to sigma²
// (odd widths, the narrower ones first).
std::array<int, 3> boxRadii(double sigma) {
    constexpr int n = 3;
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

// One box pass along a line of `n` pixels, 4 channels each, reading every
// `stride`-th byte group; clamped ends.
struct LineAccess {
    const uint8_t *in;
    uint8_t *out;
    int n;
    qsizetype stride;  // bytes between neighbours
};

void boxLine(const LineAccess &a, int r) {
    const uint64_t inv = (uint64_t(1) << 32) / uint64_t(2 * r + 1);
    const uint64_t half = uint64_t(1) << 31;
    auto at = [&](int i) { return a.in + qsizetype(std::clamp(i, 0, a.n - 1)) * a.stride; };
    uint32_t sum[4] = {0, 0, 0, 0};
    for (int i = -r; i <= r; ++i) {
        const uint8_t *p = at(i);
        for (int c = 0; c < 4; ++c) sum[c] += p[c];
    }
    for (int i = 0; i < a.n; ++i) {
        uint8_t *o = a.out + qsizetype(i) * a.stride;
        for (int c = 0; c < 4; ++c) o[c] = static_cast<uint8_t>((sum[c] * inv + half) >> 32);
        const uint8_t *add = at(i + r + 1);
        const uint8_t *sub = at(i - r);
        for (int c = 0; c < 4; ++c) sum[c] += add[c] - sub[c];
    }
}

// Vertical box pass over columns [x0, x1), processed together row by row so
// that memory is read in order.
void boxColumns(const uint8_t *in, uint8_t *out, qsizetype bpl, int height, int x0, int x1, int r) {
    const int w = (x1 - x0) * 4;
    const uint64_t inv = (uint64_t(1) << 32) / uint64_t(2 * r + 1);
    const uint64_t half = uint64_t(1) << 31;
    std::vector<uint32_t> sum(w, 0);
    auto row = [&](int y) { return in + qsizetype(std::clamp(y, 0, height - 1)) * bpl + x0 * 4; };
    for (int y = -r; y <= r; ++y) {
        const uint8_t *p = row(y);
        for (int i = 0; i < w; ++i) sum[i] += p[i];
    }
    for (int y = 0; y < height; ++y) {
        uint8_t *o = out + qsizetype(y) * bpl + x0 * 4;
        for (int i = 0; i < w; ++i) o[i] = static_cast<uint8_t>((sum[i] * inv + half) >> 32);
        const uint8_t *add = row(y + r + 1);
        const uint8_t *sub = row(y - r);
        for (int i = 0; i < w; ++i) sum[i] += add[i] - sub[i];
    }
}

void boxBlur(QImage &image, double sigma) {
    const std::array<int, 3> radii = boxRadii(sigma);
    const int w = image.width(), h = image.height();
    const qsizetype bpl = image.bytesPerLine();
    uint8_t *bits = image.bits();
    const qint64 work = qint64(w) * h * 3;

    parallelFor(h, work, [&](int y0, int y1) {
        std::vector<uint8_t> a(size_t(w) * 4), b(size_t(w) * 4);
        for (int y = y0; y < y1; ++y) {
            uint8_t *line = bits + qsizetype(y) * bpl;
            boxLine({line, a.data(), w, 4}, radii[0]);
            boxLine({a.data(), b.data(), w, 4}, radii[1]);
            boxLine({b.data(), line, w, 4}, radii[2]);
        }
    });

    std::vector<uint8_t> scratch(size_t(bpl) * h);
    constexpr int kColumns = 64;
    const int chunks = (w + kColumns - 1) / kColumns;
    parallelFor(chunks, work, [&](int c0, int c1) {
        for (int c = c0; c < c1; ++c) {
            const int x0 = c * kColumns, x1 = std::min(w, x0 + kColumns);
            boxColumns(bits, scratch.data(), bpl, h, x0, x1, radii[0]);
            boxColumns(scratch.data(), bits, bpl, h, x0, x1, radii[1]);
            boxColumns(bits, scratch.data(), bpl, h, x0, x1, radii[2]);
            for (int y = 0; y < h; ++y) {
                std::memcpy(bits + qsizetype(y) * bpl + x0 * 4, scratch.data() + qsizetype(y) * bpl + x0 * 4,
                            size_t(x1 - x0) * 4);
            }
        }
    });
}

// ---- exact kernel

std::vector<uint32_t> gaussianWeights(double sigma, int radius) {
    std::vector<double> g(2 * radius + 1);
    double total = 0;
    for (int i = -radius; i <= radius; ++i) total += g[i + radius] = std::exp(-0.5 * i * i / (sigma * sigma));
    // 16-bit fixed point summing to exactly 65536, the remainder on the centre.
    std::vector<uint32_t> weights(g.size());
    uint32_t sum = 0;
    for (size_t i = 0; i < g.size(); ++i) sum += weights[i] = static_cast<uint32_t>(std::floor(g[i] / total * 65536.0));
    weights[radius] += 65536 - sum;
    return weights;
}

void kernelLine(const LineAccess &a, const std::vector<uint32_t> &weights) {
    const int radius = static_cast<int>(weights.size() / 2);
    for (int i = 0; i < a.n; ++i) {
        uint32_t acc[4] = {32768, 32768, 32768, 32768};
        for (int k = -radius; k <= radius; ++k) {
            const uint8_t *p = a.in + qsizetype(std::clamp(i + k, 0, a.n - 1)) * a.stride;
            const uint32_t wk = weights[k + radius];
            for (int c = 0; c < 4; ++c) acc[c] += wk * p[c];
        }
        uint8_t *o = a.out + qsizetype(i) * a.stride;
        for (int c = 0; c < 4; ++c) o[c] = static_cast<uint8_t>(std::min<uint32_t>(acc[c] >> 16, 255));
    }
}

void kernelColumns(const uint8_t *in, uint8_t *out, qsizetype bpl, int height, int x0, int x1,
                   const std::vector<uint32_t> &weights) {
    const int radius = static_cast<int>(weights.size() / 2);
    const int w = (x1 - x0) * 4;
    std::vector<uint32_t> acc(w);
    for (int y = 0; y < height; ++y) {
        std::fill(acc.begin(), acc.end(), 32768u);
        for (int k = -radius; k <= radius; ++k) {
            const uint8_t *p = in + qsizetype(std::clamp(y + k, 0, height - 1)) * bpl + x0 * 4;
            const uint32_t wk = weights[k + radius];
            for (int i = 0; i < w; ++i) acc[i] += wk * p[i];
        }
        uint8_t *o = out + qsizetype(y) * bpl + x0 * 4;
        for (int i = 0; i < w; ++i) o[i] = static_cast<uint8_t>(std::min<uint32_t>(acc[i] >> 16, 255));
    }
}

void kernelBlur(QImage &image, double sigma) {
    const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
    const std::vector<uint32_t> weights = gaussianWeights(sigma, radius);
    const int w = image.width(), h = image.height();
    const qsizetype bpl = image.bytesPerLine();
    uint8_t *bits = image.bits();
    const qint64 work = qint64(w) * h * (2 * radius + 1) / 4;

    parallelFor(h, work, [&](int y0, int y1) {
        std::vector<uint8_t> a(size_t(w) * 4);
        for (int y = y0; y < y1; ++y) {
            uint8_t *line = bits + qsizetype(y) * bpl;
            kernelLine({line, a.data(), w, 4}, weights);
            std::memcpy(line, a.data(), a.size());
        }
    });

    std::vector<uint8_t> scratch(size_t(bpl) * h);
    constexpr int kColumns = 64;
    const int chunks = (w + kColumns - 1) / kColumns;
    parallelFor(chunks, work, [&](int c0, int c1) {
        for (int c = c0; c < c1; ++c) {
            const int x0 = c * kColumns, x1 = std::min(w, x0 + kColumns);
            kernelColumns(bits, scratch.data(), bpl, h, x0, x1, weights);
        }
    });
    for (int y = 0; y < h; ++y)
        std::memcpy(bits + qsizetype(y) * bpl, scratch.data() + qsizetype(y) * bpl, size_t(w) * 4);
}

// ---- pixelate

// Cell boundaries along one axis of `n` pixels: pixel i lies in the cell
// floor((i + 0.5 - anchor) / size). Returns the first pixel of every cell
// and n at the end; cut cells narrower than half a cell merge inwards.
std::vector<int> cellEdges(int n, double size, double anchor) {
    std::vector<int> edges{0};
    long long current = static_cast<long long>(std::floor((0.5 - anchor) / size));
    for (int i = 1; i < n; ++i) {
        const long long cell = static_cast<long long>(std::floor((i + 0.5 - anchor) / size));
        if (cell != current) {
            edges.push_back(i);
            current = cell;
        }
    }
    edges.push_back(n);
    if (edges.size() > 2 && edges[1] - edges[0] < size / 2) edges.erase(edges.begin() + 1);
    if (edges.size() > 2 && edges[edges.size() - 1] - edges[edges.size() - 2] < size / 2) {
        edges.erase(edges.end() - 2);
    }
    return edges;
}

}  // namespace

namespace RedactionFilter {

void gaussianBlur(QImage &image, double sigma) {
    if (image.isNull() || !(sigma > 0)) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    }
    if (sigma >= kBoxSigma) {
        boxBlur(image, sigma);
    } else {
        kernelBlur(image, sigma);
    }
}

void pixelate(QImage &image, double cellSize, QPointF anchor) {
    if (image.isNull() || !(cellSize >= 1)) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    }
    const std::vector<int> xs = cellEdges(image.width(), cellSize, anchor.x());
    const std::vector<int> ys = cellEdges(image.height(), cellSize, anchor.y());
    const qsizetype bpl = image.bytesPerLine();
    uint8_t *bits = image.bits();
    const qint64 work = qint64(image.width()) * image.height() * 2;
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
