#pragma once

#include "core/Permission.h"

#include <QList>
#include <QString>

// How the first-run guide presents one grant: its row's title, symbol and
// explanation, and its guide picture (a resource in PermissionGuides) with
// the caption that says what to change on this system.
struct PermissionPresentation {
    QString title;
    QString symbol;
    QString explanation;
    QString guidePicture;
    QString guideCaption;
};

// For the session this process runs in.
PermissionPresentation permissionPresentation(Permission permission);
// For an X11 session or a Wayland one, where the screen is read through the
// desktop portal and apps cannot scroll other apps' windows.
PermissionPresentation permissionPresentation(Permission permission, bool waylandSession);

// The capture step's introduction: what the session must allow, for the
// session this process runs in, or for an X11 or a Wayland one.
QString captureStepIntroduction();
QString captureStepIntroduction(bool waylandSession);

// The rows of the capture step, in order. Camera has no row there (the done
// page says it is asked for when a recording first uses it), and nothing on
// this system manages installing the application, so App Management has
// none either.
QList<Permission> capturePagePermissions();
