// Uses the settings, makes the shared log under a running Qt and ends at
// once, as a short-lived tool does, so a test can check that the log's
// first-start work never outlives Qt.
//   applog_exit_helper   (paths from XDG_CONFIG_HOME / XDG_DATA_HOME)
// Exits 0.
#include "support/AppLog.h"
#include "support/AppPaths.h"

#include <QCoreApplication>
#include <QSettings>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QSettings(AppPaths::settingsFile(), QSettings::IniFormat).value(QStringLiteral("any"));
    AppLog::shared().log(LogArea::app, QStringLiteral("ending"));
    return 0;
}
