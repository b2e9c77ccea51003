#pragma once

#include "core/Permission.h"

#include <QMap>
#include <QString>

#include <vector>

// What the permissions row of the General tab says: the grants still
// missing (an absent entry counts as missing), in the fixed order of
// Permission, and one line about them.
namespace PermissionsSummary {

std::vector<Permission> missing(const QMap<Permission, bool> &granted);
QString displayName(Permission permission);
// `causes` holds why a check failed; a microphone or camera that is simply
// not there reads "No microphone found" / "No camera found", since nothing
// can grant it.
QString subtitle(const QMap<Permission, bool> &granted, const QMap<Permission, QString> &causes = {});
// True when the check failed because the device does not exist.
bool deviceMissing(Permission permission, const QString &cause);
// "Fix" while something is missing, else "Review".
QString buttonTitle(const QMap<Permission, bool> &granted);

}  // namespace PermissionsSummary
