#include "core/AppRelauncher.h"

#include <QProcess>
#include <QStringList>

namespace AppRelauncher {

bool startAfterExit(const QString &program, qint64 pid) {
    // The program and the pid reach the shell as positional parameters,
    // never as script text.
    static const QString script = QStringLiteral(
        "i=0; while kill -0 \"$1\" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.2; i=$((i+1)); done; exec \"$0\"");
    return QProcess::startDetached(QStringLiteral("/bin/sh"),
                                   {QStringLiteral("-c"), script, program, QString::number(pid)});
}

}  // namespace AppRelauncher
