#include "scroll/FrameComparison.h"

#include "scroll/LumaRowTable.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace FrameComparison {

QImage normalized(const QImage &image) {
    if (image.isNull()) return image;
    if (image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32) return image;
    QImage converted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return converted.isNull() ? image : converted;
}

QRect integralRect(const QRectF &rect) {
    const QRectF r = rect.normalized();
    const int left = int(std::floor(r.left()));
    const int top = int(std::floor(r.top()));
    const int right = int(std::ceil(r.right()));
    const int bottom = int(std::ceil(r.bottom()));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

std::optional<std::vector<uint8_t>> samples(const QImage &image, const QRectF &crop, int width, int height) {
    if (image.isNull() || width <= 0 || height <= 0) return std::nullopt;
    const QRect rect = integralRect(crop).intersected(image.rect());
    if (rect.isEmpty()) return std::nullopt;
    // Whole-width crops (all callers' case) are read in place: a view of the
    // crop's rows, no copy.
    const bool fullWidth = rect.x() == 0 && rect.width() == image.width() && isLumaReadable(image.format());
    const QImage strip = fullWidth ? QImage(image.constScanLine(rect.y()), image.width(), rect.height(),
                                            image.bytesPerLine(), image.format())
                                   : image.copy(rect);
    const LumaRowTable table(strip, width);
    std::vector<uint8_t> out;
    if (!table.grid(0, rect.height(), height, out)) return std::nullopt;
    return out;
}

double imageDifference(const QImage &a, const QImage &b) {
    constexpr double kUnsampled = std::numeric_limits<double>::max();
    if (a.isNull() || b.isNull()) return kUnsampled;
    const auto ga = samples(a, QRectF(a.rect()), kDifferenceGrid, kDifferenceGrid);
    const auto gb = samples(b, QRectF(b.rect()), kDifferenceGrid, kDifferenceGrid);
    if (!ga || !gb || ga->size() != gb->size() || ga->empty()) return kUnsampled;
    double sum = 0;
    for (size_t i = 0; i < ga->size(); ++i) sum += std::abs(int((*ga)[i]) - int((*gb)[i]));
    return sum / double(ga->size());
}

}  // namespace FrameComparison
