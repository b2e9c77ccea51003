#include "scroll/ManualPanelPlacement.h"

#include <algorithm>
#include <optional>

namespace ManualPanelPlacement {

namespace {

// The screen the area lies on: the first whose frame meets it, else the first.
const Screen *screenOf(const QRectF &area, const QList<Screen> &screens) {
    for (const Screen &screen : screens)
        if (screen.geometry.intersects(area)) return &screen;
    return screens.isEmpty() ? nullptr : &screens.front();
}

QRectF visibleOf(const Screen *screen) {
    if (!screen) return kFallbackVisible;
    return screen->available.isEmpty() ? screen->geometry : screen->available;
}

// Keeps the panel 8 points inside the visible area (the left and top edges
// win when the panel is larger than the area).
QPointF clampInto(QPointF p, const QSizeF &panel, const QRectF &v) {
    p.setX(std::max(v.left() + kMargin, std::min(p.x(), v.right() - panel.width() - kMargin)));
    p.setY(std::max(v.top() + kMargin, std::min(p.y(), v.bottom() - panel.height() - kMargin)));
    return p;
}

bool clear(const QPointF &p, const QSizeF &panel, const QRectF &area, double clearance) {
    const QRectF keepOut = area.adjusted(-clearance, -clearance, clearance, clearance);
    return !QRectF(p, panel).intersects(keepOut);
}

}  // namespace

QPointF preferredPosition(const QRectF &area, const QSizeF &panel, const QList<Screen> &screens) {
    const QRectF v = visibleOf(screenOf(area, screens));
    QPointF p(area.center().x() - panel.width() * 0.5, area.bottom() + kGap);
    // No room below the area (down to 8 points above the visible bottom): above it.
    if (p.y() + panel.height() > v.bottom() - kMargin) p.setY(area.top() - kGap - panel.height());
    return clampInto(p, panel, v);
}

Placement place(const QRectF &area, const QSizeF &panel, const QList<Screen> &screens, double clearance) {
    const QPointF preferred = preferredPosition(area, panel, screens);
    if (clear(preferred, panel, area, clearance)) return {preferred, area, false};

    const Screen *home = screenOf(area, screens);
    const QRectF v = visibleOf(home);
    const double middleY = area.center().y() - panel.height() * 0.5;
    // Beside the area: right, then left, level with its middle.
    for (const QPointF &beside :
         {QPointF(area.right() + kGap, middleY), QPointF(area.left() - kGap - panel.width(), middleY)}) {
        const QPointF p = clampInto(beside, panel, v);
        if (clear(p, panel, area, clearance)) return {p, area, false};
    }
    // The middle of another monitor's visible area.
    for (const Screen &screen : screens) {
        if (&screen == home) continue;
        const QRectF other = visibleOf(&screen);
        const QPointF centred(other.center().x() - panel.width() * 0.5, other.center().y() - panel.height() * 0.5);
        const QPointF p = clampInto(centred, panel, other);
        if (clear(p, panel, area, clearance)) return {p, area, false};
    }
    // Nowhere: the panel at the bottom of the area's screen, the capture
    // rectangle ending above it.
    const QPointF p = clampInto(QPointF(area.center().x() - panel.width() * 0.5, v.bottom()), panel, v);
    QRectF shortened = area;
    shortened.setBottom(std::max(area.top() + 1.0, p.y() - clearance));
    return {p, shortened, true};
}

}  // namespace ManualPanelPlacement
