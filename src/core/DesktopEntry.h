#pragma once

#include <QString>

#include <optional>

namespace DesktopEntry {

// One argument of an Exec key, quoted so the desktop reads back exactly
// `argument`: inside double quotes, `"`, `` ` ``, `$` and `\` get a backslash;
// the value is then escaped as a desktop-entry string (every `\` doubled) and
// `%` becomes `%%` so it is not taken for a field code. nullopt for text that
// cannot stand in a one-line value (line breaks, control characters).
std::optional<QString> execArgument(const QString &argument);

}  // namespace DesktopEntry
