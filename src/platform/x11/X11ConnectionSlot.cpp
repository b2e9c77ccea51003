/*
 * Lends out a single connection and keeps it for the next taker, replacing it when it has broken.
 */
#include "platform/x11/X11ConnectionSlot.h"

#include "platform/x11/X11Connection.h"

#include <QByteArray>

#include <cstdlib>
#include <utility>

X11ConnectionSlot::~X11ConnectionSlot() {
    if (m_kept) xcb_disconnect(m_kept);
}

X11ConnectionSlot::Taken X11ConnectionSlot::take() {
    if (m_kept) {
        // Emptying the slot hands ownership to the taker, so the destructor can't close a
        // connection in use.
        xcb_connection_t *kept = std::exchange(m_kept, nullptr);
        if (!xcb_connection_has_error(kept)) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(kept)) std::free(event);
            return {kept, m_root, false};
        }
        xcb_disconnect(kept);
    }
    const X11Connection opened = X11Connection::open(QByteArray());
    if (!opened.connection) return {};
    m_root = opened.screen->root;
    return {opened.connection, m_root, true};
}

void X11ConnectionSlot::giveBack(xcb_connection_t *connection) {
    if (!connection) return;
    if (m_kept || xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    // Sends the giver's last requests now, as the connection may lie idle afterwards.
    xcb_flush(connection);
    m_kept = connection;
}
