/*
 * Runs the scroll area selector for an area take and turns its answer from global points into
 * root-window pixels. A cancelled, invalid or too small selection reaches the completion as none.
 */
#include "recording/session/SelectionOverlayAreaPicker.h"

#include "scroll/ScrollAreaSelector.h"

#include <cmath>

SelectionOverlayAreaPicker::SelectionOverlayAreaPicker(ScrollAreaSelector &selector, ScreenAt screenAt)
    : m_selector(selector), m_screenAt(std::move(screenAt)) {}

QRect SelectionOverlayAreaPicker::rootPixels(const QRectF &points, const ScreenScale &screen) {
    const double ratio = std::isfinite(screen.ratio) && screen.ratio > 0 ? screen.ratio : 1.0;
    const auto map = [&](double value, double origin) { return origin + (value - origin) * ratio; };
    // The small slack keeps floating-point noise from pushing an edge that lies on a whole pixel
    // out by one. With origin 1920 and ratio 1.5, 1930 maps to 1935.
    const int left = int(std::floor(map(points.left(), screen.origin.x()) + 1e-6));
    const int top = int(std::floor(map(points.top(), screen.origin.y()) + 1e-6));
    const int right = int(std::ceil(map(points.right(), screen.origin.x()) - 1e-6));
    const int bottom = int(std::ceil(map(points.bottom(), screen.origin.y()) - 1e-6));
    // QRect's corners are inclusive, hence the minus one.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void SelectionOverlayAreaPicker::pick(const QString &hint, std::function<void(std::optional<QRect>)> completion) {
    // The callback uses this picker, which must outlive the selection.
    m_selector.select(hint, [this, completion](std::optional<ScrollSelectionResult> result) {
        std::optional<QRect> area;
        if (result && result->captureRect.isValid()) {
            const QRect pixels = rootPixels(result->captureRect, m_screenAt(result->captureRect.center()));
            // Measured in pixels after scaling; a side of exactly 10 is refused.
            if (pixels.width() > kMinimumSide && pixels.height() > kMinimumSide) area = pixels;
        }
        if (completion) completion(area);
    });
}
