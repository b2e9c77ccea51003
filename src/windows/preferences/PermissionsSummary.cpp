#include "windows/preferences/PermissionsSummary.h"

#include <QStringList>

namespace PermissionsSummary {

std::vector<Permission> missing(const QMap<Permission, bool> &granted) {
    std::vector<Permission> result;
    for (Permission permission : allPermissions()) {
        if (!granted.value(permission, false)) result.push_back(permission);
    }
    return result;
}

QString displayName(Permission permission) {
    switch (permission) {
        case Permission::screenRecording:
            return QStringLiteral("Screen Recording");
        case Permission::accessibility:
            return QStringLiteral("Accessibility");
        case Permission::microphone:
            return QStringLiteral("Microphone");
        case Permission::camera:
            return QStringLiteral("Camera");
        case Permission::appManagement:
            return QStringLiteral("App Management");
    }
    return {};
}

QString subtitle(const QMap<Permission, bool> &granted) {
    const std::vector<Permission> absent = missing(granted);
    if (absent.empty())
        return QStringLiteral("Screen Recording, Accessibility, Microphone and Camera are all granted.");
    QStringList names;
    bool screen = false;
    for (Permission permission : absent) {
        names << displayName(permission);
        screen = screen || permission == Permission::screenRecording;
    }
    return names.join(QStringLiteral(", ")) + QStringLiteral(" not granted. ") +
           (screen ? QStringLiteral("Captures will come back blank until this is granted.")
                   : QStringLiteral("Some features are limited until these are granted."));
}

QString buttonTitle(const QMap<Permission, bool> &granted) {
    return missing(granted).empty() ? QStringLiteral("Review") : QStringLiteral("Fix");
}

}  // namespace PermissionsSummary
