#include "app/AppDelegate.h"
#include "core/AppEvents.h"
#include "support/AppLog.h"
#include "app/FloatingCards.h"
#include "app/PendingStartupServices.h"
#include "core/PermissionsManager.h"
#include "core/PermissionsManagerSource.h"
#include "app/PlaceholderWindowContents.h"
#include "app/QuickAccessSource.h"
#include "app/RecorderState.h"
#include "core/SystemPermissionProbe.h"
#include "app/TrayStatusItem.h"
#include "core/UpdateManager.h"
#include "app/UploadProgressSource.h"
#include "app/WindowCoordinator.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "capture/vault/SettingsModelVaultSettings.h"
#include "app/CommandLine.h"
#include "core/DNDManager.h"
#include "core/NotificationManager.h"
#include "core/SecretStore.h"
#include "core/SettingsModel.h"
#include "app/SingleInstance.h"
#include "platform/dbus/FreedesktopNotificationBackend.h"
#include "platform/desktop/DndBackendChooser.h"
#include "platform/secrets/KeychainSecretBackend.h"
#include "support/AppPaths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImageReader>
#include <QSystemTrayIcon>
#include <QTimer>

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

    // A launch that only hands its request to the running instance needs no
    // display, so that check runs under a core application and only the
    // process that goes on to become the instance builds the widget
    // application. Arguments this parse refuses (Qt's own display options
    // among them) skip the check; the full start below deals with them.
    {
        QCoreApplication core(argc, argv);
        const CommandLine early = parseCommandLine(QCoreApplication::arguments().mid(1));
        if (early.mode != CommandLine::Mode::invalid) {
            SingleInstance running;
            QString error;
            switch (running.forwardToRunningInstance(early.request, &error)) {
                case SingleInstance::Role::forwarded:
                    return 0;
                case SingleInstance::Role::failed:
                    std::fprintf(stderr, "quibra: cannot reach the running instance (%s)\n", qPrintable(error));
                    return 1;
                case SingleInstance::Role::primary:
                    break;
            }
        }
    }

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

    // One instance per user: a launch that raced the check above still hands
    // its request over and ends here.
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

    // Services, in dependency order: log, notices, secrets, settings, Do Not
    // Disturb (its start repairs a session a crash left on), permissions.
    AppLog::shared();
    NotificationManager notifications(std::make_unique<FreedesktopNotificationBackend>());
    NotificationManager::setShared(&notifications);
    KeychainSecretBackend secretBackend;
    SecretStore secrets(secretBackend, AppPaths::supportDir());
    SettingsModel settings(AppPaths::settingsFile(), &secrets, AppPaths::autostartDir());
    SettingsModel::setShared(&settings);
    DNDManager dnd(DndBackendChooser::makeForThisDesktop(), DNDManager::defaultMarkerPath());
    DNDManager::setShared(&dnd);
    PermissionsManager::installShared(std::make_unique<PermissionsManager>(std::make_shared<SystemPermissionProbe>()));
    PermissionsManagerSource permissions(PermissionsManager::shared());

    // Neighbours the shell reaches through small interfaces; the modules
    // that are not part of the application yet have their resting state.
    RecorderState recorder;
    UploadProgressSource uploads;
    QuickAccessSource quickAccess;
    std::unique_ptr<UpdateManager> updates;
    std::unique_ptr<CaptureHistoryManager> vault;
    SettingsModelVaultSettings vaultSettings(settings);
    PendingStartupServices startup(
        [&updates, &settings] {
            updates = std::make_unique<UpdateManager>(settings.store());
            UpdateManager::setShared(updates.get());
        },
        [&vault, &vaultSettings, &notifications] {
            vault = std::make_unique<CaptureHistoryManager>(vaultSettings, &notifications);
            CaptureHistoryManager::setShared(vault.get());
        });

    PlaceholderWindowContents contents;
    WindowCoordinator windows(recorder, permissions, contents);
    FloatingCards cards(settings, uploads, quickAccess, contents);
    TrayStatusItem statusItem(recorder);
    windows.statusAnchor = [&statusItem] { return statusItem.anchorRect(); };
    statusItem.onCaptureVault = [&windows] { windows.showCaptureHistoryWindow(); };
    statusItem.onPreferences = [] { Q_EMIT AppEvents::shared().openSettingsWindow(QString()); };
    statusItem.onAbout = [] { Q_EMIT AppEvents::shared().openAboutWindow(); };
    statusItem.onQuit = [] { QApplication::quit(); };

    AppDelegate delegate({settings, recorder, uploads, quickAccess, permissions, startup, startup, statusItem, windows,
                          cards, AppEvents::shared()});
    delegate.applicationDidFinishLaunching();

    // Failures the user must hear about go out as critical notices; without a
    // notification service they appear as a tray message instead.
    auto tell = [&notifications](const QString &message) {
        notifications.send(QStringLiteral("Quibra"), message, false, true);
    };
    QObject::connect(&settings, &SettingsModel::launchAtStartupFailed, &app, tell);
    QObject::connect(&settings, &SettingsModel::licenseKeySaveFailed, &app, tell);
    QObject::connect(&notifications, &NotificationManager::criticalFallback, &app, [&statusItem](const QString &text) {
        if (statusItem.tray()) statusItem.tray()->showMessage(QStringLiteral("Quibra"), text, QSystemTrayIcon::Warning);
    });

    QObject::connect(&instance, &SingleInstance::requestReceived, &delegate, &AppDelegate::handleRequest);
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate,
                     [&delegate](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) delegate.applicationDidBecomeActive();
                     });
    // This launch's own link or action runs once start-up is through.
    if (commandLine.request.kind != InstanceRequest::Kind::reopen) {
        QMetaObject::invokeMethod(
            &delegate, [&delegate, request = commandLine.request] { delegate.handleRequest(request); },
            Qt::QueuedConnection);
    }
    // For start-up measurements: quit once the first turns of the event
    // loop (the tray icon, the initial state of every subscription) are done.
    if (qEnvironmentVariableIsSet("QUIBRA_QUIT_WHEN_READY")) {
        QTimer::singleShot(0, &app, [] { QTimer::singleShot(0, qApp, &QApplication::quit); });
    }

    QObject::connect(&app, &QApplication::aboutToQuit, [] {
        logg(LogArea::app, QStringLiteral("quit"));
        AppLog::shared().flush();
    });
    const int status = app.exec();
    if (vault) vault->flush();  // the last index save reaches the disk
    CaptureHistoryManager::setShared(nullptr);
    UpdateManager::setShared(nullptr);
    PermissionsManager::installShared(nullptr);
    DNDManager::setShared(nullptr);
    SettingsModel::setShared(nullptr);
    NotificationManager::setShared(nullptr);
    return status;
}
