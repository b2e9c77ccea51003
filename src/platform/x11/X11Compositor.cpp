/*
 * Finds out whether a compositing manager is running, in one of two ways. isCompositing() opens a
 * short-lived connection and asks the server who owns the screen's compositing selection.
 * applicationIsCompositing() asks Qt instead, and falls back to the first way when Qt has no X11
 * connection.
 */
#include "platform/x11/X11Compositor.h"

#include <QGuiApplication>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace X11Compositor {

namespace {

// Screen 0 gives "_NET_WM_CM_S0". The 1 keeps the server from creating the atom just because it
// was asked for.
xcb_atom_t selectionAtom(xcb_connection_t *connection, int screen) {
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, name.size(), name.constData()), nullptr);
    const xcb_atom_t selection = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    return selection;
}

bool selectionOwned(xcb_connection_t *connection, xcb_atom_t selection) {
    if (selection == XCB_ATOM_NONE) return false;  // never interned: nobody ever owned it
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

}  // namespace

bool isCompositing(const QByteArray &displayName) {
    int screen = 0;
    // xcb_connect also sets `screen` from the display name. A failed attempt still returns an
    // object that must be disconnected, so the guard is set up before the error check.
    xcb_connection_t *connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screen);
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> guard(connection, xcb_disconnect);
    if (!connection || xcb_connection_has_error(connection)) return false;
    return selectionOwned(connection, selectionAtom(connection, screen));
}

bool applicationIsCompositing() {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return isCompositing();
    // Qt follows the selection's owner through XFixes and answers from what
    // it last heard, without asking the server each time.
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!native || !screen) return false;
    // The pointer is only a yes or no: non-null means compositing is on.
    return native->nativeResourceForScreen(QByteArrayLiteral("compositingenabled"), screen) != nullptr;
}

}  // namespace X11Compositor
