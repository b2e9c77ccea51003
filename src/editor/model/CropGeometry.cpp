/*
 * Stateless rectangle arithmetic for crops. normalizedCrop() takes its limits from bounds(), trims
 * with intersect() and then enforces the minimum size; appliedCrop() builds on that, rounds
 * through integral() and settles the edges against the image.
 */
#include "editor/model/CropGeometry.h"

#include <algorithm>
#include <cmath>

namespace CropGeometry {

QRectF bounds(const QSizeF &imageSize) {
    // For a 1000 × 400 image a quarter of the smaller side is 100, so 120 wins and the bounds run
    // from (-120, -120) to (1120, 520).
    const double m = std::max(0.25 * std::min(imageSize.width(), imageSize.height()), 120.0);
    return QRectF(-m, -m, imageSize.width() + 2 * m, imageSize.height() + 2 * m);
}

bool intersect(const QRectF &a, const QRectF &b, QRectF *out) {
    const double x1 = std::max(a.left(), b.left());
    const double y1 = std::max(a.top(), b.top());
    const double x2 = std::min(a.right(), b.right());
    const double y2 = std::min(a.bottom(), b.bottom());
    if (x1 > x2 || y1 > y2) return false;
    *out = QRectF(x1, y1, x2 - x1, y2 - y1);
    return true;
}

namespace {

bool finite(const QRectF &r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

}  // namespace

QRectF normalizedCrop(const QRectF &rect, const QSizeF &imageSize) {
    const QRectF b = bounds(imageSize);
    // Comparisons with NaN are false, so without this test such a rectangle could pass intersect()
    // as an overlap.
    const QRectF r = finite(rect) ? rect.normalized() : QRectF(QPointF(0, 0), imageSize);
    QRectF i;
    if (!intersect(r, b, &i)) i = QRectF(r.topLeft(), QSizeF(0, 0));
    const double w = std::max(kMinCropSize, i.width());
    const double h = std::max(kMinCropSize, i.height());
    // The size comes first because the clamp needs it: with bounds ending at 1120, a rectangle at
    // x = 5000 collapses, grows to 16 wide and lands at 1104.
    double x = std::max(i.left(), b.left());
    x = std::min(b.right() - w, x);
    double y = std::max(i.top(), b.top());
    y = std::min(b.bottom() - h, y);
    return QRectF(x, y, w, h);
}

QRectF integral(const QRectF &rect) {
    const QRectF r = rect.normalized();
    const double x1 = std::floor(r.left());
    const double y1 = std::floor(r.top());
    const double x2 = std::ceil(r.right());
    const double y2 = std::ceil(r.bottom());
    return QRectF(x1, y1, x2 - x1, y2 - y1);
}

QRectF appliedCrop(const QRectF &pending, const QSizeF &imageSize) {
    const QRectF c = integral(normalizedCrop(pending, imageSize));
    double x1 = c.left(), y1 = c.top(), x2 = c.right(), y2 = c.bottom();
    const double w = imageSize.width(), h = imageSize.height();
    if (x1 < 0 && x1 > -1) x1 = 0;
    if (y1 < 0 && y1 > -1) y1 = 0;
    // With an image width of 100.5, integral() takes a full-width crop to 101; the excess of 0.5
    // is under one point, so the edge returns to 100.5. An edge at 102 stays as padding.
    if (x2 > w && x2 - w < 1) x2 = w;
    if (y2 > h && y2 - h < 1) y2 = h;
    return QRectF(x1, y1, x2 - x1, y2 - y1);
}

}  // namespace CropGeometry
