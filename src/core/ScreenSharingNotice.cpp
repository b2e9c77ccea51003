/*
 * Turns a failed screen grab into the sentence the user reads. failureOf() sorts a GrabError into
 * a Failure, or none, and body() picks the sentence for it, naming the package that
 * portalBackendPackage() finds for the desktop. Nothing is kept between calls.
 */
#include "core/ScreenSharingNotice.h"

#include <QStringList>

namespace ScreenSharingNotice {

std::optional<Failure> failureOf(const GrabError &error) {
    switch (error.code) {
        case GrabError::Code::noDisplay:
            return Failure::noPortal;
        case GrabError::Code::timedOut:
            return Failure::timedOut;
        case GrabError::Code::notOffered:
            // What xError holds depends on the code: here it is the service that is lacking, under
            // `refused` it is the portal's response number.
            return error.xError == int(GrabError::Service::screenshots) ? Failure::noScreenshots
                                                                        : Failure::noScreenCasts;
        case GrabError::Code::refused:
            // Response 1 is the user's own refusal in the desktop's dialog;
            // anything else is the desktop failing.
            return error.xError == 1 ? Failure::declined : Failure::failed;
        // Other codes don't come from the desktop's sharing, so the caller gets no sharing failure
        // to report.
        default:
            return std::nullopt;
    }
}

QString portalBackendPackage(const QString &desktops) {
    // The first known name in the list wins, and unknown ones are passed over: "ubuntu:GNOME"
    // skips "ubuntu", then matches "gnome" once lowercased.
    for (const QString &desktop : desktops.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString name = desktop.trimmed().toLower();
        if (name == QLatin1String("gnome") || name == QLatin1String("unity") || name == QLatin1String("budgie"))
            return QStringLiteral("xdg-desktop-portal-gnome");
        if (name == QLatin1String("kde")) return QStringLiteral("xdg-desktop-portal-kde");
        if (name == QLatin1String("sway") || name == QLatin1String("wlroots") || name == QLatin1String("hyprland") ||
            name == QLatin1String("river"))
            return QStringLiteral("xdg-desktop-portal-wlr");
    }
    // Worded to fit the sentences in body(), where it takes the place of a package name when the
    // list is empty or holds no known desktop.
    return QStringLiteral("your desktop's xdg-desktop-portal backend");
}

QString body(Failure failure, const QString &desktops) {
    switch (failure) {
        case Failure::noPortal:
            return QStringLiteral(
                       "Screen capture in a Wayland session needs the desktop portal, and none answers. Install "
                       "xdg-desktop-portal and %1, then sign in again.")
                .arg(portalBackendPackage(desktops));
        // The portal is there (installing it again changes nothing): the
        // desktop's backend lacks the one service.
        case Failure::noScreenshots:
            return QStringLiteral(
                       "The desktop portal answers, but it offers no screenshots (its Screenshot interface is "
                       "missing), so snips can't be taken. Install or update %1, which provides it (on GNOME it "
                       "needs GNOME Shell running), then sign in again. Recordings and Scroll Snips use screen "
                       "sharing and don't need it.")
                .arg(portalBackendPackage(desktops));
        case Failure::noScreenCasts:
            return QStringLiteral(
                       "The desktop portal answers, but it offers no screen sharing (its ScreenCast interface is "
                       "missing), so recordings and Scroll Snips can't be taken. Install or update %1, which "
                       "provides it, then sign in again.")
                .arg(portalBackendPackage(desktops));
        case Failure::timedOut:
            return QStringLiteral("The desktop's screen sharing didn't answer in time. Please try again.");
        // failureOf() never returns this case, so a caller that got no picture has to pass it
        // itself.
        case Failure::noPicture:
            return QStringLiteral(
                "The desktop started sharing the screen but sent no picture of it, so the capture was stopped. "
                "Please try again; if it keeps happening, sign out and in again to restart the desktop's screen "
                "sharing.");
        case Failure::declined:
            return QStringLiteral("The desktop's screen sharing was declined.");
        // Shares the sentence after the switch, which also answers a value outside the listed
        // cases.
        case Failure::failed:
            break;
    }
    return QStringLiteral("The desktop's screen sharing failed.");
}

// The variable is read anew on each call; when it is unset the text is empty and the general
// backend wording is used.
QString body(Failure failure) {
    return body(failure, qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}

}  // namespace ScreenSharingNotice
