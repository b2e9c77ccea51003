#include "app/ShellGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr int kCardMargin = 22;
// Between two cards stacked in one corner.
constexpr int kCardGap = 10;

// Right and bottom edges as coordinates one past the last pixel, so that the
// formulas read like the rectangle maths they are.
int maxX(const QRect &r) {
    return r.x() + r.width();
}
int maxY(const QRect &r) {
    return r.y() + r.height();
}
}  // namespace

QPoint cornerOrigin(ScreenCorner corner, const QRect &area, const QSize &windowSize, int margin) {
    const int w = windowSize.width();
    const int h = windowSize.height();
    switch (corner) {
        case ScreenCorner::topLeft:
            return {area.x() + margin, area.y() + margin};
        case ScreenCorner::topRight:
            return {maxX(area) - w - margin, area.y() + margin};
        case ScreenCorner::bottomLeft:
            return {area.x() + margin, maxY(area) - h - margin};
        case ScreenCorner::bottomRight:
            return {maxX(area) - w - margin, maxY(area) - h - margin};
    }
    return area.topLeft();
}

std::optional<QRect> areaUnderPointer(const QList<ScreenArea> &screens, const QPoint &pointer) {
    if (screens.isEmpty()) return std::nullopt;
    for (const ScreenArea &screen : screens) {
        if (screen.geometry.contains(pointer)) return screen.available;
    }
    // The pointer sits in a gap between monitors of different sizes: take the
    // monitor whose rectangle is closest to it.
    const ScreenArea *best = &screens.front();
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const ScreenArea &screen : screens) {
        const QRect &g = screen.geometry;
        const qint64 dx = std::max({g.x() - pointer.x(), 0, pointer.x() - (maxX(g) - 1)});
        const qint64 dy = std::max({g.y() - pointer.y(), 0, pointer.y() - (maxY(g) - 1)});
        const qint64 distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &screen;
        }
    }
    return best->available;
}

std::optional<QPoint> cardOrigin(ScreenCorner corner, const QList<ScreenArea> &screens, const QPoint &pointer,
                                 const QSize &windowSize) {
    const auto area = areaUnderPointer(screens, pointer);
    if (!area) return std::nullopt;
    return cornerOrigin(corner, *area, windowSize, kCardMargin);
}

std::optional<QPoint> stackedCardOrigin(ScreenCorner corner, const QRect &area, const QSize &windowSize,
                                        const QList<QRect> &keepClear) {
    const bool fromTop = corner == ScreenCorner::topLeft || corner == ScreenCorner::topRight;
    QPoint origin = cornerOrigin(corner, area, windowSize, kCardMargin);
    // Each step moves the card past one rectangle, towards the middle of
    // the screen: at most one step per rectangle.
    for (qsizetype step = 0; step <= keepClear.size(); ++step) {
        const QRect card(origin, windowSize);
        if (card.top() < area.top() || maxY(card) > maxY(area)) return std::nullopt;
        const auto blocking = std::find_if(keepClear.begin(), keepClear.end(),
                                           [&](const QRect &region) { return region.intersects(card); });
        if (blocking == keepClear.end()) return origin;
        origin.setY(fromTop ? maxY(*blocking) + kCardGap : blocking->y() - kCardGap - windowSize.height());
    }
    return std::nullopt;
}

std::optional<QPoint> cardOriginClearOf(ScreenCorner corner, const QList<ScreenArea> &screens, const QPoint &pointer,
                                        const QSize &windowSize, const QList<QRect> &keepClear) {
    const std::optional<QRect> home = areaUnderPointer(screens, pointer);
    if (!home) return std::nullopt;
    // The pointer's monitor first, then the others in their order.
    QList<QRect> areas{*home};
    for (const ScreenArea &screen : screens) {
        if (screen.available != *home) areas.append(screen.available);
    }
    QList<ScreenCorner> corners{corner};
    for (const ScreenCorner other :
         {ScreenCorner::topLeft, ScreenCorner::topRight, ScreenCorner::bottomLeft, ScreenCorner::bottomRight}) {
        if (other != corner) corners.append(other);
    }
    // The chosen corner on every monitor before any other corner.
    for (const ScreenCorner candidate : corners) {
        for (const QRect &area : areas) {
            if (const auto origin = stackedCardOrigin(candidate, area, windowSize, keepClear)) return origin;
        }
    }
    return std::nullopt;
}

EditorWindowFit fitEditorWindow(const QSizeF &imageSize, const QRect &visible) {
    constexpr double kChromeWidth = 412;
    constexpr double kChromeHeight = 256;
    const double W = visible.width();
    const double H = visible.height();
    const double w = std::max(imageSize.width(), 1.0);
    const double h = std::max(imageSize.height(), 1.0);
    const double scale = std::min({1.0, (0.95 * W - kChromeWidth) / w, (0.92 * H - kChromeHeight) / h});
    int width = static_cast<int>(std::round(w * scale)) + static_cast<int>(kChromeWidth);
    int height = static_cast<int>(std::round(h * scale)) + static_cast<int>(kChromeHeight);
    width = std::max(width, 1168);
    height = std::max(height, 865);
    // The minimum suits a laptop screen and larger; a smaller screen gets a
    // window no larger than its available area.
    width = std::min(width, visible.width());
    height = std::min(height, visible.height());
    return {scale, QSize(width, height)};
}

QRect recorderPanelFrame(const std::optional<QRect> &anchor, const QRect &visible, const QSize &fittingSize) {
    const int width = fittingSize.width() > 0 ? fittingSize.width() : 340;
    const int height = std::min(std::max(fittingSize.height(), 260), visible.height() - 20);
    int x = anchor ? anchor->x() + anchor->width() / 2 - width / 2 : maxX(visible) - width - 12;
    x = std::min(x, maxX(visible) - width - 8);
    x = std::max(x, visible.x() + 8);
    int y = anchor ? maxY(*anchor) + 6 : visible.y() + 6;
    // A tray in a bottom panel: open the panel above the icon instead.
    if (anchor && y + height > maxY(visible)) y = anchor->y() - 6 - height;
    y = std::max(visible.y(), std::min(y, maxY(visible) - height));
    return {x, y, width, height};
}

bool isHeaderZoomDoubleClick(const QPointF &pos, const QSize &windowSize, bool fullScreen) {
    if (fullScreen) return false;
    return pos.y() >= 0 && pos.y() <= 105 && pos.x() >= 82 && pos.x() <= windowSize.width() - 300;
}

QRect contentFittedWithFrame(const QRect &content, const QMargins &margins, const QRect &area) {
    if (area.isEmpty()) return content;
    const QSize room(std::max(1, area.width() - margins.left() - margins.right()),
                     std::max(1, area.height() - margins.top() - margins.bottom()));
    QRect fitted(content.topLeft(), content.size().boundedTo(room));
    const QRect frame = fitted.marginsAdded(margins);
    // Margins wider than the area leave the frame's top-left at the area's.
    const int x = std::max(area.left(), std::min(frame.left(), area.right() - frame.width() + 1));
    const int y = std::max(area.top(), std::min(frame.top(), area.bottom() - frame.height() + 1));
    fitted.moveTopLeft(QPoint(x + margins.left(), y + margins.top()));
    return fitted;
}
