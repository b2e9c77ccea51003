#include "platform/x11/X11Compositor.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace X11Compositor {

namespace {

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
    xcb_connection_t *connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screen);
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> guard(connection, xcb_disconnect);
    if (!connection || xcb_connection_has_error(connection)) return false;
    return selectionOwned(connection, selectionAtom(connection, screen));
}

bool applicationIsCompositing() {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection) return isCompositing();
    // An atom lives as long as the display; one not interned yet (no
    // compositor ever ran) is looked up again next time.
    static xcb_atom_t selection = XCB_ATOM_NONE;
    if (selection == XCB_ATOM_NONE) {
        int screen = 0;
        char *host = nullptr;
        int display = 0;
        if (!xcb_parse_display(nullptr, &host, &display, &screen)) screen = 0;
        std::free(host);
        selection = selectionAtom(connection, screen);
    }
    return selectionOwned(connection, selection);
}

}  // namespace X11Compositor
