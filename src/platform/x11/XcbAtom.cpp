/*
 * Sends one InternAtom request and blocks for its answer, so each call costs a round trip; error
 * details are dropped, not reported.
 */
#include "platform/x11/XcbAtom.h"

#include "platform/x11/XcbReply.h"

#include <cstring>

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name, bool onlyIfExists) {
    const auto length = static_cast<uint16_t>(std::strlen(name));
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, onlyIfExists ? 1 : 0, length, name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}
