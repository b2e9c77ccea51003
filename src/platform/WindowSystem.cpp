#include "platform/WindowSystem.h"

namespace {

// A window system with none of these abilities: every request fails.
class NoWindowSystem : public WindowSystem {
public:
    bool showOnAllDesktops(quintptr) override { return false; }
    bool activate(quintptr) override { return false; }
    bool raise(quintptr) override { return false; }
    bool syncDisplay() override { return false; }
    bool isCompositing() override { return false; }
};

std::unique_ptr<WindowSystem> &installed() {
    static std::unique_ptr<WindowSystem> backend;
    return backend;
}

}  // namespace

WindowSystem &WindowSystem::current() {
    static NoWindowSystem none;
    WindowSystem *backend = installed().get();
    return backend ? *backend : none;
}

void WindowSystem::install(std::unique_ptr<WindowSystem> backend) {
    // Destroys the previous backend, so a reference kept from current() must not be used after
    // this.
    installed() = std::move(backend);
}

Qt::WindowFlags WindowSystem::placedWindowFlags(Qt::WindowFlags flags) {
    if (!current().centresClientWindows()) return flags;
    // The type is a value within the mask, so it is cleared first: Qt::Tool with Qt::Window or-ed
    // in would stay Qt::Tool.
    return (flags & ~Qt::WindowType_Mask) | Qt::Window | Qt::BypassWindowManagerHint;
}
