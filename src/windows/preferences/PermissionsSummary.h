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
QString subtitle(const QMap<Permission, bool> &granted);
// "Fix" while something is missing, else "Review".
QString buttonTitle(const QMap<Permission, bool> &granted);

}  // namespace PermissionsSummary
