#pragma once

#include "platform/MonitorInfo.h"

#include <QPoint>
#include <QRect>

#include <optional>

// Choices over a monitor list that need no display: which monitor is the
// main one, which one holds a point or most of a rectangle, and the bounds
// of the whole desktop. All coordinates are root-window pixels.
namespace MonitorLayout {

// The primary monitor, else the first one; nullopt for an empty list.
std::optional<MonitorInfo> primary(const MonitorList &monitors);

// The monitor whose geometry contains `point`, else the nearest one by
// distance to its edges; nullopt for an empty list.
std::optional<MonitorInfo> at(const MonitorList &monitors, const QPoint &point);

// The monitor that holds the largest part of `rect`; when `rect` touches
// none, the one nearest to its centre.
std::optional<MonitorInfo> forArea(const MonitorList &monitors, const QRect &rect);

// The smallest rectangle holding every monitor; empty for an empty list.
QRect desktopBounds(const MonitorList &monitors);

// The list as the display reports it, cleaned up: monitors without area
// are dropped, mirrored monitors (same geometry) are kept once, preferring
// the primary one, and the primary monitor comes first. When none is
// marked primary, the one at the origin (else the first) becomes primary.
MonitorList normalized(const MonitorList &monitors);

}  // namespace MonitorLayout
