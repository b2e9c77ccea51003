#pragma once

#include <QRect>
#include <QString>

#include <optional>

// One application window the window manager manages,
// with what a window picker shows of it.
struct ClientWindow {
    quint32 id = 0;
    QString title;    // _NET_WM_NAME, else WM_NAME; empty when it has none
    QString appName;  // the application's name for people; empty when unknown
    std::optional<qint64> pid;
    QRect frame;            // the client area in root-window pixels
    bool onScreen = false;  // mapped, viewable and on the current desktop (or on all)

    friend bool operator==(const ClientWindow &, const ClientWindow &) = default;
};
