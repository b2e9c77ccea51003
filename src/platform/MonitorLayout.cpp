/*
 * Answers questions about a monitor list by plain geometry, keeping no state between calls. The
 * area lookup falls back to the point lookup, which in turn falls back to the nearest monitor.
 * Both keep the earlier monitor on a tie, so with a list from normalized(), where the primary
 * leads, the primary wins ties.
 */
#include "platform/MonitorLayout.h"

#include <algorithm>
#include <limits>

namespace MonitorLayout {

namespace {

// Squared distance from `point` to the nearest pixel of `rect`.
qint64 distanceSquared(const QRect &rect, const QPoint &point) {
    // QRect's right() and bottom() are the last pixels inside, so a point on them is at distance
    // 0. For a monitor spanning x 0 to 1919, x = 1925 gives dx = 6.
    const qint64 dx = point.x() < rect.left() ? rect.left() - point.x() : std::max(0, point.x() - rect.right());
    const qint64 dy = point.y() < rect.top() ? rect.top() - point.y() : std::max(0, point.y() - rect.bottom());
    return dx * dx + dy * dy;
}

}  // namespace

std::optional<MonitorInfo> primary(const MonitorList &monitors) {
    if (monitors.isEmpty()) return std::nullopt;
    for (const MonitorInfo &monitor : monitors) {
        if (monitor.primary) return monitor;
    }
    return monitors.first();
}

std::optional<MonitorInfo> at(const MonitorList &monitors, const QPoint &point) {
    std::optional<MonitorInfo> best;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const MonitorInfo &monitor : monitors) {
        if (monitor.geometry.contains(point)) return monitor;
        const qint64 distance = distanceSquared(monitor.geometry, point);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = monitor;
        }
    }
    return best;
}

std::optional<MonitorInfo> forArea(const MonitorList &monitors, const QRect &rect) {
    std::optional<MonitorInfo> best;
    qint64 bestArea = 0;
    for (const MonitorInfo &monitor : monitors) {
        const QRect common = monitor.geometry.intersected(rect);
        // Without overlap the intersection is empty and its area 0, which never beats bestArea, so
        // best stays unset for the fallback below.
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = monitor;
        }
    }
    return best ? best : at(monitors, rect.center());
}

QRect desktopBounds(const MonitorList &monitors) {
    QRect bounds;
    // Uniting with the initial null rectangle gives the first geometry unchanged. Gaps between
    // monitors are included in the result.
    for (const MonitorInfo &monitor : monitors) bounds = bounds.united(monitor.geometry);
    return bounds;
}

MonitorList normalized(const MonitorList &monitors) {
    MonitorList out;
    for (const MonitorInfo &monitor : monitors) {
        if (monitor.geometry.isEmpty()) continue;
        const auto same = std::find_if(out.begin(), out.end(),
                                       [&](const MonitorInfo &kept) { return kept.geometry == monitor.geometry; });
        if (same == out.end()) {
            out.append(monitor);
        } else if (monitor.primary && !same->primary) {
            *same = monitor;
        }
    }
    // The list no longer grows from here on, so primaryIt stays valid until the rotation. If
    // several are marked, the first keeps the mark.
    auto primaryIt = std::find_if(out.begin(), out.end(), [](const MonitorInfo &m) { return m.primary; });
    if (primaryIt == out.end()) {
        primaryIt = std::find_if(out.begin(), out.end(),
                                 [](const MonitorInfo &m) { return m.geometry.topLeft() == QPoint(0, 0); });
        if (primaryIt == out.end()) primaryIt = out.begin();
        // For an empty list begin() equals end(), and there is nothing to mark.
        if (primaryIt != out.end()) primaryIt->primary = true;
    }
    // Only one primary, and it leads the list.
    for (auto it = out.begin(); it != out.end(); ++it) {
        if (it != primaryIt) it->primary = false;
    }
    // Rotating keeps the others in order: A, B, C with C primary becomes C, A, B.
    if (primaryIt != out.end() && primaryIt != out.begin()) std::rotate(out.begin(), primaryIt, primaryIt + 1);
    return out;
}

}  // namespace MonitorLayout
