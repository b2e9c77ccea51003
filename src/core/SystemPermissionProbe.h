#pragma once

#include "core/PermissionProbe.h"
#include "platform/DisplayAccessProbe.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The checks of a Linux desktop session:
// - screen recording: the display server lets the screen be read; in a
//   Wayland session X11 reads see only X clients, so the session's own
//   probe answers there (the desktop portal), and without one it is denied;
// - accessibility: the display server takes posted scroll and key events
//   (in a Wayland session again its own probe's answer);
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

    // `display` answers for the screen and input of an X11 session, and
    // `wayland` for those of a Wayland session (null: neither is granted).
    explicit SystemPermissionProbe(std::shared_ptr<DisplayAccessProbe> display,
                                   Environment environment = Environment::current(),
                                   std::shared_ptr<DisplayAccessProbe> wayland = nullptr);
    Outcome check(Permission permission) override;

    // A Wayland session: X11 grabs and reads see only X clients there.
    static bool isWaylandSession(const Environment &environment);

private:
    std::shared_ptr<DisplayAccessProbe> m_display;
    Environment m_environment;
    std::shared_ptr<DisplayAccessProbe> m_wayland;
};
