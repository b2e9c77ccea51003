/*
 * Escapes one argument for an Exec line in two passes, or gives nullopt at the first control
 * character.
 */
#include "core/DesktopEntry.h"

namespace DesktopEntry {

std::optional<QString> execArgument(const QString &argument) {
    QString quoted;
    quoted.reserve(argument.size() + 2);
    for (const QChar c : argument) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return std::nullopt;
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    QString value = "\"" + quoted + "\"";
    // An input `$` is `\$` by now and leaves as `\\$`.
    value.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    value.replace(QLatin1String("%"), QLatin1String("%%"));
    return value;
}

}  // namespace DesktopEntry
