#include "platform/x11/X11Compositor.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace X11Compositor {

bool isCompositing(const QByteArray &displayName) {
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screen);
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> guard(connection, xcb_disconnect);
    if (!connection || xcb_connection_has_error(connection)) return false;

    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, name.size(), name.constData()), nullptr);
    if (!atom) return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) return false;  // never interned: nobody ever owned it

    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

}  // namespace X11Compositor
