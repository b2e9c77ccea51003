#pragma once

#include "core/PermissionProbe.h"

#include <QByteArray>
#include <QString>

// The checks of a Linux desktop session:
// - screen recording: an X11 session whose root window reads back (a
//   Wayland session needs the desktop portal, which this check does not use);
// - accessibility: the X server has XTEST, for posted scroll and key events;
// - microphone: a recording stream opens on the sound server's default source;
// - camera: a video capture device opens;
// - app management: nothing to grant here, always granted.
class SystemPermissionProbe : public PermissionProbe {
public:
    struct Environment {
        QByteArray sessionType;     // $XDG_SESSION_TYPE
        QByteArray waylandDisplay;  // $WAYLAND_DISPLAY
        QByteArray display;         // $DISPLAY (empty: xcb's default)
        QByteArray pulseServer;     // empty: the session's server
        QString deviceDir = QStringLiteral("/dev");

        static Environment current();
    };

    explicit SystemPermissionProbe(Environment environment = Environment::current());
    Outcome check(Permission permission) override;

    // A Wayland session: X11 grabs and reads see only X clients there.
    static bool isWaylandSession(const Environment &environment);

private:
    Environment m_environment;
};
