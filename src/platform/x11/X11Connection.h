#pragma once

#include <QByteArray>
#include <QString>

#include <xcb/xcb.h>

// A fresh connection to an X display with the screen it names. On failure
// `connection` is null (already closed) and `error` says why; otherwise the
// caller owns the connection and closes it with xcb_disconnect.
struct X11Connection {
    xcb_connection_t *connection = nullptr;
    xcb_screen_t *screen = nullptr;
    QString error;

    // `displayName` empty: $DISPLAY.
    static X11Connection open(const QByteArray &displayName);
};
