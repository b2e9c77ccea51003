#include "recording/overlays/OverlayWindow.h"

#include "platform/WindowSystem.h"
#include "ui/VisualEffectView.h"

#include <QWidget>

namespace OverlayWindow {

void prepare(QWidget *window, Kind kind, bool translucent) {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;
    if (kind == Kind::clickThrough) flags |= Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint;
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
