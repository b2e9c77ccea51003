#pragma once

#include "platform/ScreenGrabber.h"

#include <QRect>
#include <QString>

// What a take records: a whole monitor, an area of one (root-window
// pixels), or one window. The recorder builds it from the user's choice.
struct CaptureTarget {
    enum class Kind { monitor, area, window };

    Kind kind = Kind::monitor;
    QRect rect;          // monitor geometry or area, root pixels
    quint32 window = 0;  // for Kind::window
    QString monitorName;

    static CaptureTarget ofMonitor(const MonitorInfo &monitor) {
        return {Kind::monitor, monitor.geometry, 0, monitor.name};
    }
    static CaptureTarget ofArea(const QRect &rootPixels) { return {Kind::area, rootPixels, 0, {}}; }
    static CaptureTarget ofWindow(quint32 id) { return {Kind::window, {}, id, {}}; }

    GrabTarget grabTarget() const {
        return kind == Kind::window ? GrabTarget::ofWindow(window) : GrabTarget::ofArea(rect);
    }
};
