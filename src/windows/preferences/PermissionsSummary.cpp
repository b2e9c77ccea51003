/*
 * Turns a map of grants, and the causes of failed checks, into the wording of one settings row.
 * missing() picks out the permissions without a grant, and both subtitle() and buttonTitle() build
 * on it, so text and button agree on what is missing. subtitle() then asks deviceMissing() to tell
 * a withheld grant from hardware that is not there. Nothing is kept between calls.
 */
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

bool deviceMissing(Permission permission, const QString &cause) {
    // The decision rests on the wording of the cause, so these prefixes must stay in step with the
    // text the checks produce. An empty cause gives false, and the permission is then listed as
    // not granted.
    switch (permission) {
        case Permission::camera:
            return cause.startsWith(QLatin1String("no video device")) ||
                   cause.startsWith(QLatin1String("no video capture device"));
        // The space after the 5 ends the number: a cause with "pulse:50 " does not match.
        case Permission::microphone:
            // The sound server runs but has no source to record from
            // (PA_ERR_NOENTITY).
            return cause.startsWith(QLatin1String("no audio input opens (pulse:5 "));
        default:
            return false;
    }
}

QString subtitle(const QMap<Permission, bool> &granted, const QMap<Permission, QString> &causes) {
    const std::vector<Permission> absent = missing(granted);
    if (absent.empty())
        return QStringLiteral("Screen Recording, Accessibility, Microphone and Camera are all granted.");
    // With screen recording refused and no microphone present, names holds "Screen Recording" and
    // sentences "No microphone found."; the result is "Screen Recording not granted. No microphone
    // found. Captures will come back blank until this is granted."
    QStringList names;
    QStringList sentences;
    bool screen = false;
    for (Permission permission : absent) {
        if (deviceMissing(permission, causes.value(permission))) {
            sentences << (permission == Permission::camera ? QStringLiteral("No camera found.")
                                                           : QStringLiteral("No microphone found."));
            continue;
        }
        names << displayName(permission);
        screen = screen || permission == Permission::screenRecording;
    }
    if (!names.isEmpty()) sentences.prepend(names.join(QStringLiteral(", ")) + QStringLiteral(" not granted."));
    if (screen) {
        sentences << QStringLiteral("Captures will come back blank until this is granted.");
    } else if (!names.isEmpty()) {
        sentences << QStringLiteral("Some features are limited until these are granted.");
    } else {
        // Reached only when each missing permission is an absent device, so there is nothing to
        // grant.
        sentences << QStringLiteral("Recordings work without it; connect one to use it.");
    }
    return sentences.join(u' ');
}

QString buttonTitle(const QMap<Permission, bool> &granted) {
    return missing(granted).empty() ? QStringLiteral("Review") : QStringLiteral("Fix");
}

}  // namespace PermissionsSummary
