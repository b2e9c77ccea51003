#pragma once

#include "platform/x11/X11Display.h"

#include <QList>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

class DesktopAppNames;

// One application window the window manager manages (EWMH _NET_CLIENT_LIST),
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

// Reads the managed windows in the window manager's order (oldest first).
// Synchronous round trips to the server: call it off the main thread.
// Empty when there is no window manager that publishes the list.
namespace X11ClientWindows {

QList<ClientWindow> list(const X11Display &display, DesktopAppNames &names);

}  // namespace X11ClientWindows
