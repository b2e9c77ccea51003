/*
 * Maps each grant to its section name in the permissions guide.
 */
#include "core/Permission.h"

QString permissionGuideAnchor(Permission permission) {
    switch (permission) {
        case Permission::screenRecording:
            return QStringLiteral("Privacy_ScreenCapture");
        case Permission::accessibility:
            return QStringLiteral("Privacy_Accessibility");
        case Permission::microphone:
            return QStringLiteral("Privacy_Microphone");
        case Permission::camera:
            return QStringLiteral("Privacy_Camera");
        case Permission::appManagement:
            return QStringLiteral("Privacy_SystemPolicyAppBundles");
    }
    // Reached only by a value outside the listed cases, such as one cast from an integer; the
    // anchor is then empty.
    return {};
}
