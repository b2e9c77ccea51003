#pragma once

#include "platform/TopLevelWindows.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11DisplayOpening.h"

#include <memory>

// The root window's mapped children in stacking order (XQueryTree lists
// them bottom to top). Under a reparenting window manager each one is a
// frame holding a client window and its decorations; without one, the
// client windows themselves. Input-only windows are skipped.
class X11TopLevelWindows : public TopLevelWindows {
public:
    explicit X11TopLevelWindows(std::shared_ptr<X11Display> display);
    // On a connection still opening (a grabber's): the first reading waits
    // for it.
    explicit X11TopLevelWindows(std::shared_ptr<X11DisplayOpening> display);

    QList<WindowFrame> frontToBack() override;

private:
    std::shared_ptr<X11DisplayOpening> m_display;
};
