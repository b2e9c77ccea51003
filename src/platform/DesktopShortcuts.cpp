#include "platform/DesktopShortcuts.h"

#include <QRegularExpression>
#include <QStringList>

QString DesktopShortcuts::actionCommand(const QString &program, const QString &action) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+-]+$"));
    QStringList parts;
    for (const QString &part : {program, QStringLiteral("--action"), action}) {
        if (plain.match(part).hasMatch()) {
            parts << part;
            continue;
        }
        // Single quotes keep everything but a quote, which ends them for an
        // escaped one.
        QString escaped = part;
        escaped.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        parts << QLatin1Char('\'') + escaped + QLatin1Char('\'');
    }
    return parts.join(QLatin1Char(' '));
}
