#pragma once

#include "support/EnumTexts.h"

#include <QMetaType>
#include <QString>

#include <array>
#include <optional>

// The grants the application depends on, in this order. On this system
// each is a check of what the session allows (see PermissionProbe).
enum class Permission { screenRecording, accessibility, microphone, camera, appManagement };

// The stored text of each case is its name ("screenRecording", …).
template <>
struct EnumTexts<Permission> {
    static constexpr std::array<const char *, 5> texts = {"screenRecording", "accessibility", "microphone", "camera",
                                                          "appManagement"};
};

constexpr std::array<Permission, 5> allPermissions() {
    return allCases<Permission>();
}

inline QString permissionRawValue(Permission permission) {
    return enumText(permission);
}
inline std::optional<Permission> permissionFromRawValue(const QString &text) {
    return enumFromText<Permission>(text);
}
// The section of the in-app permissions guide that explains how to give
// the grant ("Privacy_ScreenCapture", "Privacy_Camera", …).
QString permissionGuideAnchor(Permission permission);

inline size_t qHash(Permission permission, size_t seed = 0) noexcept {
    return ::qHash(int(permission), seed);
}

Q_DECLARE_METATYPE(Permission)
