/*
 * Holds the wording of the first-run guide and picks it by grant and by session type. Each text
 * function comes as a pair: the one without a session flag asks SystemPermissionProbe about the
 * current environment and passes the answer to the one that takes it. The second form depends on
 * its flag for the choice, so both variants can be had on either kind of session. PermissionRow
 * takes its title, symbol, explanation and guide from here.
 */
#include "windows/onboarding/PermissionTexts.h"

#include "core/ScreenSharingNotice.h"
#include "core/SystemPermissionProbe.h"

// The session is worked out on each call and not kept here. PermissionRow calls this in its
// constructor and again at each setState().
PermissionPresentation permissionPresentation(Permission permission) {
    return permissionPresentation(
        permission, SystemPermissionProbe::isWaylandSession(SystemPermissionProbe::Environment::current()));
}

// The Wayland cases come first and return early; the other grants read the same on both sessions
// and fall through to the switch. Microphone, for example, gets the same texts whatever the flag.
// The strings are matched to the struct's fields by position: title, symbol, explanation, picture,
// caption. Since all five are QStrings, the compiler would not notice two of them swapped.
PermissionPresentation permissionPresentation(Permission permission, bool waylandSession) {
    // Differs from the X11 case in the picture and the caption only, so a change to the title,
    // symbol or explanation has to be made in both places. The %1 in the caption becomes the
    // package that ScreenSharingNotice names for the desktop in XDG_CURRENT_DESKTOP.
    if (waylandSession && permission == Permission::screenRecording) {
        return {QStringLiteral("Screen Recording"), QStringLiteral("rectangle.inset.filled.and.person.filled"),
                QStringLiteral("Required. Without this, every screenshot and recording comes back blank."),
                QStringLiteral("permission-screen-recording-wayland"),
                QStringLiteral("Quibra reads the screen through your desktop\u2019s portal, which may ask you once "
                               "whether Quibra may share the screen: choose Allow. If this stays off, install "
                               "xdg-desktop-portal and %1, then log in again.")
                    .arg(ScreenSharingNotice::portalBackendPackage(qEnvironmentVariable("XDG_CURRENT_DESKTOP")))};
    }
    // Only the caption differs from the X11 case, and the picture is shared. It points to manual
    // scrolling, while the X11 caption is about turning on XTEST.
    if (waylandSession && permission == Permission::accessibility) {
        return {QStringLiteral("Accessibility"), QStringLiteral("accessibility"),
                QStringLiteral("Lets Scroll Snip scroll the page for you, and names captures after the window "
                               "they came from."),
                QStringLiteral("permission-accessibility"),
                QStringLiteral("Automatic scrolling needs a desktop portal with remote desktop, which this "
                               "desktop doesn\u2019t offer. Set Scroll Mode to Manual in Preferences and scroll the "
                               "page yourself while Scroll Snip captures.")};
    }
    // There is no default case, so a compiler that checks enum switches can point out a new
    // Permission that has no texts yet.
    switch (permission) {
        case Permission::screenRecording:
            return {QStringLiteral("Screen Recording"), QStringLiteral("rectangle.inset.filled.and.person.filled"),
                    QStringLiteral("Required. Without this, every screenshot and recording comes back blank."),
                    QStringLiteral("permission-screen-recording"),
                    QStringLiteral("Quibra reads the screen through X11. At the login screen, pick an X11 session "
                                   "(for example \u201cGNOME on Xorg\u201d), then open Quibra again.")};
        case Permission::accessibility:
            return {QStringLiteral("Accessibility"), QStringLiteral("accessibility"),
                    QStringLiteral("Lets Scroll Snip scroll the page for you, and names captures after the window "
                                   "they came from."),
                    QStringLiteral("permission-accessibility"),
                    QStringLiteral("Scroll Snip scrolls through the X server\u2019s XTEST extension. Turn it on in "
                                   "the X server\u2019s settings if it is off, then reopen Quibra.")};
        case Permission::microphone:
            return {QStringLiteral("Microphone"), QStringLiteral("mic.fill"),
                    QStringLiteral("Records your voice. Only used while a recording with mic audio is running."),
                    QStringLiteral("permission-microphone"),
                    QStringLiteral("Connect a microphone and pick it as the input in your desktop\u2019s sound "
                                   "settings. Only needed when you want microphone audio in a recording.")};
        case Permission::camera:
            return {QStringLiteral("Camera"), QStringLiteral("video.fill"),
                    QStringLiteral("Shows your webcam bubble over a recording."), QStringLiteral("permission-camera"),
                    QStringLiteral("Connect a camera and make sure your account is in the video group, then log in "
                                   "again. Only needed when you want the webcam bubble in a recording.")};
        // The guide has no steps to follow here: the caption tells the user that nothing needs
        // turning on.
        case Permission::appManagement:
            return {QStringLiteral("App Management"), QStringLiteral("arrow.triangle.2.circlepath"),
                    QStringLiteral("Updates for Quibra come from your package manager."),
                    QStringLiteral("permission-app-management"),
                    QStringLiteral("Nothing to turn on: your package manager installs Quibra\u2019s updates.")};
    }
    // Reached only by a value outside the cases above, and gives a presentation whose strings are
    // all empty.
    return {};
}

QString captureStepIntroduction() {
    return captureStepIntroduction(
        SystemPermissionProbe::isWaylandSession(SystemPermissionProbe::Environment::current()));
}

// Names the same way of reading the screen as the Screen Recording caption for that session, the
// portal on Wayland and X11 otherwise. The two should be changed together.
QString captureStepIntroduction(bool waylandSession) {
    if (waylandSession) {
        return QStringLiteral(
            "Your desktop\u2019s portal lets Quibra read the screen, and may ask you once. This is "
            "the one permission Quibra can\u2019t work without \u2014 the rest are optional.");
    }
    return QStringLiteral(
        "Your desktop session has to let Quibra read the screen, which takes an X11 session. This "
        "is the one permission Quibra can't work without \u2014 the rest are optional.");
}

// Screen Recording leads as the one required grant, which is also the one PermissionRow marks with
// its badge. The two grants left out still have texts above, so a row can be built for them.
QList<Permission> capturePagePermissions() {
    return {Permission::screenRecording, Permission::accessibility, Permission::microphone};
}
