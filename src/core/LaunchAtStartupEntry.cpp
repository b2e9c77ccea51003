/*
 * Turns starting at login on or off by writing or unlinking one desktop file. The file is the only
 * state: isRegistered() checks that it exists, not what it contains, and apply() changes it at the
 * same path.
 */
#include "core/LaunchAtStartupEntry.h"

#include "core/DesktopEntry.h"
#include "support/AppLog.h"
#include "support/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

QString LaunchAtStartupEntry::filePath() const {
    return m_dir + "/com.dervan.quibra.desktop";
}

bool LaunchAtStartupEntry::isRegistered() const {
    return QFileInfo(filePath()).isFile();
}

int LaunchAtStartupEntry::apply(bool wanted) const {
    if (wanted) {
        // A program path with a control character gives nullopt, which becomes EINVAL below
        // without a file being written.
        const auto program = DesktopEntry::execArgument(QCoreApplication::applicationFilePath());
        // arg() does not scan the text it inserts, so the `%%` of an escaped path survives.
        const QString entry = QStringLiteral(
                                  "[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Quibra\n"
                                  "Comment=Screenshots, Scroll Snips and screen recordings\n"
                                  "Exec=%1\n"
                                  "Icon=com.dervan.quibra\n"
                                  "Terminal=false\n"
                                  "X-GNOME-Autostart-enabled=true\n")
                                  .arg(program.value_or(QString()));
        QDir().mkpath(m_dir);
        const auto result = program ? AtomicFile::write(filePath(), entry.toUtf8(), 0644)
                                    : AtomicFile::Result{false, EINVAL, QString()};
        if (!result.ok) return result.errorCode;
        logg(LogArea::app, QStringLiteral("registered for launch at startup"));
        return 0;
    }
    const QByteArray path = QFile::encodeName(filePath());
    // ENOENT means the entry is already gone, which is the state asked for.
    if (::unlink(path.constData()) != 0 && errno != ENOENT) return errno;
    logg(LogArea::app, QStringLiteral("unregistered from launch at startup"));
    return 0;
}
