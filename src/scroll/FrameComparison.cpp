/*
 * Reduces images to small grids of luma bytes and measures how far two such grids lie apart. A
 * crop is scaled through a LumaRowTable, while the change detector reads spaced pixels itself and
 * hands its grids to gridDifference(). An image that can't be sampled travels as an empty optional
 * and ends as a huge difference, so it never passes for an equal frame.
 */
#include "scroll/FrameComparison.h"

#include "scroll/LumaRowTable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace FrameComparison {

QImage normalized(const QImage &image) {
    if (image.isNull()) return image;
    if (image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32) return image;
    QImage converted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A failed conversion gives back the original, so the result is null only for null input, but
    // its format may then be another one.
    return converted.isNull() ? image : converted;
}

QRect integralRect(const QRectF &rect) {
    const QRectF r = rect.normalized();
    const int left = int(std::floor(r.left()));
    const int top = int(std::floor(r.top()));
    const int right = int(std::ceil(r.right()));
    const int bottom = int(std::ceil(r.bottom()));
    // These corners are inclusive, hence the -1: x from 0.5 to 2.2 widens to 0 and 3, which is
    // columns 0 to 2, width 3.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

std::optional<std::vector<uint8_t>> samples(const QImage &image, const QRectF &crop, int width, int height) {
    if (image.isNull() || width <= 0 || height <= 0) return std::nullopt;
    const QRect rect = integralRect(crop).intersected(image.rect());
    if (rect.isEmpty()) return std::nullopt;
    // Whole-width crops (all callers' case) are read in place: a view of the
    // crop's rows, no copy.
    const bool fullWidth = rect.x() == 0 && rect.width() == image.width() && isLumaReadable(image.format());
    // The view owns no pixels and keeps the source's stride; it is valid only while `image` lives,
    // which covers its use here.
    const QImage strip = fullWidth ? QImage(image.constScanLine(rect.y()), image.width(), rect.height(),
                                            image.bytesPerLine(), image.format())
                                   : image.copy(rect);
    const LumaRowTable table(strip, width);
    std::vector<uint8_t> out;
    if (!table.grid(0, rect.height(), height, out)) return std::nullopt;
    return out;
}

namespace {

// The change detector's grid: a low-quality downscale that averages at most
// 8 × 8 evenly spaced pixels of each cell, so a comparison costs the same
// small amount whatever the frame's size.
std::optional<std::vector<uint8_t>> sampledGrid(const QImage &source, int n) {
    const QImage image = lumaReadable(source);
    const int width = image.width(), height = image.height();
    if (width <= 0 || height <= 0) return std::nullopt;
    std::vector<uint8_t> out(size_t(n) * n);
    for (int r = 0; r < n; ++r) {
        // An image smaller than the grid still gives each cell a pixel: at height 24 and n 48, row
        // 0 would span 0 to 0 and is widened to one line. So `count` below is never zero.
        const int y0 = std::min(height - 1, int(int64_t(r) * height / n));
        const int y1 = std::max(y0 + 1, int(int64_t(r + 1) * height / n));
        const int ystep = std::max(1, (y1 - y0) / 8);
        for (int c = 0; c < n; ++c) {
            const int x0 = std::min(width - 1, int(int64_t(c) * width / n));
            const int x1 = std::max(x0 + 1, int(int64_t(c + 1) * width / n));
            const int xstep = std::max(1, (x1 - x0) / 8);
            int64_t sum = 0, count = 0;
            for (int y = y0; y < y1; y += ystep) {
                const auto *line = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
                for (int x = x0; x < x1; x += xstep) {
                    sum += lumaMilli(line[x]);
                    ++count;
                }
            }
            // lumaMilli() sums are in thousandths; this is the mean rounded half up. Two pixels
            // summing to 201000 give 404000 / 4000 = 101 for a mean of 100.5.
            out[size_t(r) * n + c] = uint8_t(std::clamp<int64_t>((2 * sum + count * 1000) / (count * 2000), 0, 255));
        }
    }
    return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> differenceGrid(const QImage &image) {
    if (image.isNull()) return std::nullopt;
    return sampledGrid(image, kDifferenceGrid);
}

double imageDifference(const QImage &a, const QImage &b) {
    return gridDifference(differenceGrid(a), differenceGrid(b));
}

double gridDifference(const std::optional<std::vector<uint8_t>> &ga, const std::optional<std::vector<uint8_t>> &gb) {
    constexpr double kUnsampled = std::numeric_limits<double>::max();
    if (!ga || !gb || ga->size() != gb->size() || ga->empty()) return kUnsampled;
    double sum = 0;
    for (size_t i = 0; i < ga->size(); ++i) sum += std::abs(int((*ga)[i]) - int((*gb)[i]));
    // A local change is diluted by the whole grid: one of 2304 cells off by 230 gives only about
    // 0.1.
    return sum / double(ga->size());
}

}  // namespace FrameComparison
