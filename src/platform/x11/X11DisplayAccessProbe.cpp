/*
 * Answers whether the screen can be read and whether input can be posted. screenReadable works
 * under the lock on a kept connection, opening it when there is none; inputInjection uses none of
 * the members and so takes no lock.
 */
#include "platform/x11/X11DisplayAccessProbe.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11SessionProbe.h"

#include <xcb/xcb.h>

namespace {

DisplayAccessProbe::Result from(const X11SessionProbe::Result &result) {
    return {result.granted, result.cause};
}

}  // namespace

X11DisplayAccessProbe::~X11DisplayAccessProbe() {
    closeConnection();
}

void X11DisplayAccessProbe::closeConnection() {
    if (m_connection) xcb_disconnect(m_connection);
    m_connection = nullptr;
    // The screen lies in the connection's own set-up data and is gone with it.
    m_screen = nullptr;
}

DisplayAccessProbe::Result X11DisplayAccessProbe::screenReadable(const QByteArray &displayName) {
    const std::lock_guard lock(m_mutex);
    if (m_connection && displayName != m_displayName) closeConnection();
    // A kept connection that broke since is replaced once, and asked again.
    for (int attempt = 0;; ++attempt) {
        if (!m_connection) {
            const X11Connection opened = X11Connection::open(displayName);
            if (!opened.connection) return {false, opened.error};
            m_connection = opened.connection;
            m_screen = opened.screen;
            m_displayName = displayName;
        }
        const X11SessionProbe::Result result = X11SessionProbe::rootWindowReadable(m_connection, m_screen);
        if (!xcb_connection_has_error(m_connection)) return from(result);
        // At most two rounds: the first break closes the connection and a new one is opened, and
        // if that breaks too its result is returned.
        closeConnection();
        if (attempt > 0) return from(result);
    }
}

DisplayAccessProbe::Result X11DisplayAccessProbe::inputInjection(const QByteArray &displayName) {
    return from(X11SessionProbe::xtestPresent(displayName));
}
