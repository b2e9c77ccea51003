#include "core/Permission.h"

QString permissionRawValue(Permission permission) {
    switch (permission) {
        case Permission::screenRecording:
            return QStringLiteral("screenRecording");
        case Permission::accessibility:
            return QStringLiteral("accessibility");
        case Permission::microphone:
            return QStringLiteral("microphone");
        case Permission::camera:
            return QStringLiteral("camera");
        case Permission::appManagement:
            return QStringLiteral("appManagement");
    }
    return {};
}

std::optional<Permission> permissionFromRawValue(const QString &text) {
    for (const Permission permission : allPermissions()) {
        if (permissionRawValue(permission) == text) return permission;
    }
    return std::nullopt;
}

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
    return {};
}
