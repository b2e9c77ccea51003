#include "vault-window/VaultPreviewLayout.h"

#include <algorithm>
#include <cmath>

namespace VaultPreviewLayout {

QSizeF screenshotFrame(const QSizeF &preview, double zoom) {
    return QSizeF(std::max(preview.width() - kMargin, 1.0) * zoom, std::max(preview.height() - kMargin, 1.0) * zoom);
}

QSizeF scrollSnipColumn(const QSizeF &preview, double zoom, const QSizeF &image) {
    const double width = std::max(std::min(kColumnWidth, preview.width() - kMargin), 1.0) * zoom;
    return QSizeF(width, width * (image.height() / std::max(image.width(), 1.0)));
}

int scrollSnipDecodeWidth(double columnWidth, double devicePixelRatio, const QSize &imagePixels) {
    const double wanted = std::max(columnWidth * std::max(devicePixelRatio, 1.0), 1.0);
    int width = int(std::ceil(wanted / kDecodeWidthStep)) * kDecodeWidthStep;
    width = std::min(width, kMaxDecodeWidth);
    if (imagePixels.width() > 0 && imagePixels.height() > 0) {
        width = std::min(width, imagePixels.width());
        const double budget = std::sqrt(double(kMaxDecodePixels) * imagePixels.width() / double(imagePixels.height()));
        width = std::min(width, std::max(1, int(std::floor(budget))));
    }
    return std::max(width, 1);
}

int longestSideForWidth(int width, const QSize &imagePixels) {
    if (imagePixels.width() <= 0 || imagePixels.height() <= imagePixels.width()) return width;
    // The decode scales both sides by longest ÷ height and rounds the width:
    // ask for the smallest longest side that still gives `width`.
    const double longest = double(width) * imagePixels.height() / imagePixels.width();
    return int(std::ceil(longest - 1e-6));
}

int decodeSize(const CaptureHistoryRecord &record, const QSizeF &preview, double zoom, double devicePixelRatio) {
    if (record.kind != CaptureHistoryKind::scrollSnip) return kScreenshotDecodeSize;
    if (record.width <= 0 || record.height <= 0) return kScrollSnipFallbackSize;
    // The record's size (points, pixels on most Linux screens) gives the
    // shape; a decode is never enlarged beyond the file anyway.
    const QSize shape(int(std::min<int64_t>(record.width, 1 << 20)), int(std::min<int64_t>(record.height, 1 << 24)));
    const double column = scrollSnipColumn(preview, zoom, QSizeF(shape)).width();
    const int width = scrollSnipDecodeWidth(column, devicePixelRatio, shape);
    return longestSideForWidth(width, shape);
}

}  // namespace VaultPreviewLayout
