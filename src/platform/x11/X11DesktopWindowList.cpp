/*
 * Answers each question from a connection opened for it and closed again when the answer is
 * returned, handing the display to the monitor and window readers; the name lookup alone is kept
 * between calls.
 */
#include "platform/x11/X11DesktopWindowList.h"

#include "platform/desktop/DesktopAppNames.h"
#include "platform/x11/X11ClientWindows.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11MonitorQuery.h"

X11DesktopWindowList::X11DesktopWindowList(QByteArray displayName)
    : m_displayName(std::move(displayName)), m_names(std::make_unique<DesktopAppNames>()) {}

X11DesktopWindowList::~X11DesktopWindowList() = default;

MonitorList X11DesktopWindowList::monitors() {
    const std::shared_ptr<X11Display> display = X11Display::open(m_displayName);
    // An unreachable server gives an empty list, the same as a desktop without monitors.
    if (!display || !display->error().ok()) return {};
    return X11MonitorQuery::monitors(*display);
}

QList<ClientWindow> X11DesktopWindowList::windows() {
    const std::shared_ptr<X11Display> display = X11Display::open(m_displayName);
    if (!display || !display->error().ok()) return {};
    return X11ClientWindows::list(*display, *m_names);
}
