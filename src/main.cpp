#include "app/AppLog.h"
#include "app/SecretStore.h"
#include "app/SettingsModel.h"
#include "platform/secrets/KeychainSecretBackend.h"
#include "support/AppPaths.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QSystemTrayIcon>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quibra"));
    QApplication::setOrganizationName(QStringLiteral("Quibra"));
    QApplication::setApplicationVersion(QStringLiteral(QUIBRA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("com.dervan.quibra"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Scroll Snips can be far taller than Qt's default image size limit.
    QImageReader::setAllocationLimit(2048);

    // Services, in dependency order: log, secrets, settings.
    AppLog::shared();
    KeychainSecretBackend secretBackend;
    SecretStore secrets(secretBackend, AppPaths::supportDir());
    SettingsModel settings(AppPaths::settingsFile(), &secrets, AppPaths::autostartDir());
    SettingsModel::setShared(&settings);

    logg(LogArea::app, QStringLiteral("launch — version %1").arg(QApplication::applicationVersion()));

    QSystemTrayIcon tray(QIcon(QStringLiteral(":/icons/quibra.svg")));
    QMenu menu;
    QObject::connect(menu.addAction(QStringLiteral("Quit Quibra")), &QAction::triggered, &app, &QApplication::quit);
    tray.setContextMenu(&menu);
    tray.setToolTip(QStringLiteral("Quibra"));
    tray.show();

    auto tell = [&tray](const QString &message) {
        tray.showMessage(QStringLiteral("Quibra"), message, QSystemTrayIcon::Warning);
    };
    QObject::connect(&settings, &SettingsModel::launchAtStartupFailed, &tray, tell);
    QObject::connect(&settings, &SettingsModel::licenseKeySaveFailed, &tray, tell);

    QObject::connect(&app, &QApplication::aboutToQuit, [] {
        logg(LogArea::app, QStringLiteral("quit"));
        AppLog::shared().flush();
    });
    const int status = app.exec();
    SettingsModel::setShared(nullptr);
    return status;
}
