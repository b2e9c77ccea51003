#pragma once

#include "platform/WindowSystem.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11WindowSystem.h"

#include <functional>
#include <memory>

// The X11 backends the application installs or hands out at start, for
// tests that put its parts together themselves on the test session's display.
namespace X11TestSession {

// Windows stay on every desktop, come back activated, and the display is
// synced before a grab, as in the application.
inline void installWindowSystem() {
    WindowSystem::install(std::make_unique<X11WindowSystem>());
}

// A recording's grabber at the ratios of Qt's screens now.
inline std::function<std::unique_ptr<ScreenGrabber>()> recordingGrabbers() {
    X11ScreenGrabber::Options options;
    options.ratio = X11ScreenGrabber::qtScreenRatios();
    return [options] { return std::make_unique<X11ScreenGrabber>(options); };
}

}  // namespace X11TestSession
