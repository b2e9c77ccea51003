#include "platform/x11/X11WindowSystem.h"

#include "platform/x11/X11Compositor.h"
#include "platform/x11/X11DisplaySync.h"
#include "platform/x11/X11WindowActivation.h"
#include "platform/x11/X11WindowDesktops.h"
#include "platform/x11/X11WindowWithdrawal.h"

#include <QGuiApplication>

namespace {

bool onXcb() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

}  // namespace

bool X11WindowSystem::showOnAllDesktops(quintptr window) {
    return onXcb() && x11ShowOnAllDesktops(window);
}

bool X11WindowSystem::activate(quintptr window) {
    return onXcb() && x11ActivateWindow(window);
}

bool X11WindowSystem::syncDisplay() {
    return onXcb() && x11SyncApplicationDisplay();
}

bool X11WindowSystem::isCompositing() {
    return onXcb() && X11Compositor::applicationIsCompositing();
}

std::unique_ptr<WindowWithdrawal> X11WindowSystem::createWithdrawal() {
    if (!onXcb()) return nullptr;
    return X11WindowWithdrawal::create();
}
