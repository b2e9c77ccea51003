#pragma once

#include "platform/ClientWindow.h"
#include "platform/x11/X11Display.h"

#include <QList>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

class DesktopAppNames;

// Reads the managed windows in the window manager's order (oldest first).
// Synchronous round trips to the server: call it off the main thread.
// Empty when there is no window manager that publishes the list.
namespace X11ClientWindows {

QList<ClientWindow> list(const X11Display &display, DesktopAppNames &names);

}  // namespace X11ClientWindows
