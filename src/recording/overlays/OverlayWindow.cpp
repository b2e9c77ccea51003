#include "recording/overlays/OverlayWindow.h"

#include "platform/WindowSystem.h"
#include "ui/VisualEffectView.h"

#include <QWidget>

namespace OverlayWindow {

void prepare(QWidget *window, Kind kind, bool translucent) {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;
    if (kind == Kind::clickThrough) flags |= Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint;
    // The bar and the bubble stand where they are put, beside the recorded
    // region or in their corner: a desktop that centres windows (sway)
    // would put them over the middle of the take.
    if (kind == Kind::floating) flags = WindowSystem::placedWindowFlags(flags);
    window->setWindowFlags(flags);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setFocusPolicy(Qt::NoFocus);
    if (translucent) {
        window->setAttribute(Qt::WA_TranslucentBackground);
        window->setAttribute(Qt::WA_NoSystemBackground);
    }
}

void showOnAllDesktops(QWidget *window) {
    WindowSystem::current().showOnAllDesktops(window->winId());
}

bool compositing() {
    return VisualEffectView::translucencyAvailable();
}

}  // namespace OverlayWindow
