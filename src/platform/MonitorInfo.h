#pragma once

#include <QList>
#include <QRect>
#include <QString>

// One monitor of the X screen as RandR reports it.
struct MonitorInfo {
    QString name;    // the output's name ("DP-1", "HDMI-A-0"; "screen" on a plain X server)
    QRect geometry;  // in root-window pixels
    bool primary = false;

    friend bool operator==(const MonitorInfo &, const MonitorInfo &) = default;
};

using MonitorList = QList<MonitorInfo>;
