/*
 * Puts a check of the Qt platform before the X11 helpers, so that off xcb requests return false
 * and factories return null without reaching them. Session questions are answered from environment
 * variables, read anew at each call.
 */
#include "platform/x11/X11WindowSystem.h"

#include "platform/x11/X11Compositor.h"
#include "platform/x11/X11DisplaySync.h"
#include "platform/x11/X11WindowActivation.h"
#include "platform/x11/X11WindowDesktops.h"
#include "platform/x11/X11RepaintWait.h"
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

bool X11WindowSystem::raise(quintptr window) {
    return onXcb() && x11RaiseWindow(window);
}

bool X11WindowSystem::syncDisplay() {
    return onXcb() && x11SyncApplicationDisplay();
}

bool X11WindowSystem::isCompositing() {
    return onXcb() && X11Compositor::applicationIsCompositing();
}

// Either sign is enough: a session type of "x11" with a non-empty display name still counts as
// Wayland.
bool X11WindowSystem::underWayland(const QByteArray &sessionType, const QByteArray &waylandDisplay) {
    return sessionType == "wayland" || !waylandDisplay.isEmpty();
}

bool X11WindowSystem::seeThroughFillsReadable() {
    return isCompositing() && !underWayland(qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY"));
}

// Compares whole entries, ignoring case and outer spaces: "Sway:wlroots" matches through its first
// entry, while "swayfx" does not.
bool X11WindowSystem::desktopCentresWindows(const QByteArray &currentDesktops) {
    for (const QByteArray &desktop : currentDesktops.split(':')) {
        if (desktop.trimmed().toLower() == "sway") return true;
    }
    return false;
}

bool X11WindowSystem::centresClientWindows() {
    return onXcb() && desktopCentresWindows(qgetenv("XDG_CURRENT_DESKTOP"));
}

std::unique_ptr<WindowWithdrawal> X11WindowSystem::createWithdrawal() {
    if (!onXcb()) return nullptr;
    return X11WindowWithdrawal::create(centresClientWindows());
}

// The compositing state is read once, here, and passed to the new object; a null result means
// there is no such wait to use.
std::unique_ptr<RepaintWait> X11WindowSystem::createRepaintWait() {
    if (!onXcb() || underWayland(qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY"))) return nullptr;
    return X11RepaintWait::create(isCompositing());
}
