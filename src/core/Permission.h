#pragma once

#include <QMetaType>
#include <QString>

#include <array>
#include <optional>

// The grants the application depends on, in this order. On this system
// each is a check of what the session allows (see PermissionProbe).
enum class Permission { screenRecording, accessibility, microphone, camera, appManagement };

constexpr std::array<Permission, 5> allPermissions() {
    return {Permission::screenRecording, Permission::accessibility, Permission::microphone, Permission::camera,
            Permission::appManagement};
}

// The stored text: the case name ("screenRecording", …).
QString permissionRawValue(Permission permission);
// Exact match with one of the five texts, else nullopt.
std::optional<Permission> permissionFromRawValue(const QString &text);
// The section of the in-app permissions guide that explains how to give
// the grant ("Privacy_ScreenCapture", "Privacy_Camera", …).
QString permissionGuideAnchor(Permission permission);

inline size_t qHash(Permission permission, size_t seed = 0) noexcept {
    return ::qHash(int(permission), seed);
}

Q_DECLARE_METATYPE(Permission)
