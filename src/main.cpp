#include "app/AppLog.h"
#include "app/CommandLine.h"
#include "app/SecretStore.h"
#include "app/SettingsModel.h"
#include "app/SingleInstance.h"
#include "platform/secrets/KeychainSecretBackend.h"
#include "support/AppPaths.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QSystemTrayIcon>

#include <cstdio>
#include <cstring>

namespace {

// --help and --version answer before anything starts, so they need neither
// a display nor the session bus.
int answerInformationalOptions(int argc, char *argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(commandLineHelp().toLocal8Bit().constData(), stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version") || !std::strcmp(argv[i], "-v")) {
            std::printf("quibra %s\n", QUIBRA_VERSION);
            return 0;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char *argv[]) {
    if (const int status = answerInformationalOptions(argc, argv); status >= 0) return status;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quibra"));
    QApplication::setOrganizationName(QStringLiteral("Quibra"));
    QApplication::setApplicationVersion(QStringLiteral(QUIBRA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("com.dervan.quibra"));
    QApplication::setQuitOnLastWindowClosed(false);

    const CommandLine commandLine = parseCommandLine(QApplication::arguments().mid(1));
    if (commandLine.mode == CommandLine::Mode::invalid) {
        std::fprintf(stderr, "quibra: %s\n", qPrintable(commandLine.error));
        return 2;
    }

    // One instance per user: a later launch hands its request over and ends.
    SingleInstance instance;
    QString instanceError;
    switch (instance.start(commandLine.request, &instanceError)) {
        case SingleInstance::Role::forwarded:
            return 0;
        case SingleInstance::Role::failed:
            std::fprintf(stderr, "quibra: cannot reach or become the running instance (%s)\n",
                         qPrintable(instanceError));
            return 1;
        case SingleInstance::Role::primary:
            break;
    }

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

    QObject::connect(&instance, &SingleInstance::requestReceived, &app, [](const InstanceRequest &request) {
        logg(LogArea::app, QStringLiteral("request from another launch (kind %1)").arg(int(request.kind)));
    });

    QObject::connect(&app, &QApplication::aboutToQuit, [] {
        logg(LogArea::app, QStringLiteral("quit"));
        AppLog::shared().flush();
    });
    const int status = app.exec();
    SettingsModel::setShared(nullptr);
    return status;
}
