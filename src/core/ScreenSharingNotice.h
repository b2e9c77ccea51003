#pragma once

#include "platform/ScreenGrabber.h"

#include <QString>

#include <optional>

// What the user reads when a Wayland desktop's screen sharing (a portal's
// screenshot or screen cast) gives no picture: a failure is called a
// failure, only the user's own refusal is called declined, a missing
// portal names the package that provides it for this desktop, and a portal
// that answers without screenshots or screen casts is said to lack them.
namespace ScreenSharingNotice {

// noPicture: the sharing started, but no picture of the screen came.
enum class Failure {
    failed = 0,
    declined = 1,
    noPortal = 2,
    timedOut = 3,
    noScreenshots = 4,
    noScreenCasts = 5,
    noPicture = 6
};

// Logs and errors name these failures in this domain, the Failure as code.
inline const QString kDomain = QStringLiteral("ScreenSharing");

// The sharing failure `error` reports; none when it came from the area
// asked for or the display server rather than from the desktop's sharing.
std::optional<Failure> failureOf(const GrabError &error);

// The sentence for `failure`; `desktops` is $XDG_CURRENT_DESKTOP (names
// separated by ':'), which picks the portal backend to install.
QString body(Failure failure, const QString &desktops);
QString body(Failure failure);

// The portal backend package for a desktop ("GNOME", "sway", …).
QString portalBackendPackage(const QString &desktops);

}  // namespace ScreenSharingNotice
