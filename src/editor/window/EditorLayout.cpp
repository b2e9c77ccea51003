/*
 * Computes sizes, zoom factors and display texts from the arguments alone, with no stored state.
 * viewport gives the area that fitScale and autoFit measure an image against; the step and pinch
 * functions then work on a zoom value directly.
 */
#include "editor/window/EditorLayout.h"

#include <algorithm>
#include <cmath>

namespace EditorLayout {

QSize minimumSize(const QSize &available) {
    QSize size(kMinimumWidth, kMinimumHeight);
    // An empty or invalid screen size is ignored, leaving 1168 x 865; a 1024 x 768 area gives 1024
    // x 768.
    if (available.isValid() && !available.isEmpty()) size = size.boundedTo(available);
    return size;
}

QSizeF viewport(const QSizeF &content) {
    // A content of 1168 x 865 leaves 844 x 777; one 400 wide gives 120, not 76.
    return {std::max(content.width() - kChromeWidth, double(kSmallestViewport)),
            std::max(content.height() - kChromeHeight, double(kSmallestViewport))};
}

double fitScale(const QRectF &visible, const QSizeF &viewport) {
    const double w = viewport.width(), h = viewport.height();
    const double rw = visible.width(), rh = visible.height();
    // `!(x > 0)` also catches NaN.
    if (!(w > 0) || !(h > 0) || !(rw > 0) || !(rh > 0)) return 1.0;
    // The inset counts on both sides, and the floor of 80 keeps the scale positive in a small
    // viewport. With 844 x 777 the room is 756 x 609, so a 1512 x 609 image gets min(0.5, 1) =
    // 0.5.
    const double sx = std::max(w - 2.0 * kCanvasInsetX, 80.0) / rw;
    const double sy = std::max(h - 2.0 * kCanvasInsetY, 80.0) / rh;
    const double fit = std::min(sx, sy);
    if (!std::isfinite(fit)) return 1.0;
    // kMinZoom is not applied, so a very large image can get a fit below 0.1.
    return fit < 1.0 ? fit : 1.0;
}

std::optional<double> autoFit(double current, const QRectF &visible, const QSizeF &viewport) {
    const double fit = fitScale(visible, viewport);
    if (std::abs(fit - current) > 0.001) return fit;
    return std::nullopt;
}

double zoomedIn(double zoom) {
    return std::min(zoom + kZoomStep, kMaxZoom);
}

double zoomedOut(double zoom) {
    return std::max(zoom - kZoomStep, kMinZoom);
}

double pinched(double startZoom, double magnification) {
    const double z = startZoom * magnification;
    // Tested before the clamp, because NaN would pass through std::max and std::min unchanged.
    if (!std::isfinite(z)) return startZoom;
    return std::min(std::max(z, kMinZoom), kMaxZoom);
}

QString roundedPercent(double zoom) {
    return QString::number(static_cast<long long>(std::round(zoom * 100))) + QLatin1Char('%');
}

QString annotationCount(qsizetype count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" annotation") : QStringLiteral(" annotations"));
}

QString imageSizeText(const QSize &pixels, const QSizeF &points) {
    // In points, as the card, the vault and the crop labels give sizes: at
    // scale 2 a full snip of a 1920 x 1080 desktop reads 1920 x 1080 in each.
    QSize s(int(std::trunc(points.width())), int(std::trunc(points.height())));
    // Either side under one point truncates to 0, which makes the size empty.
    if (s.isEmpty()) s = pixels;
    return QString::number(s.width()) + QStringLiteral(" \u00D7 ") + QString::number(s.height());
}

}  // namespace EditorLayout
