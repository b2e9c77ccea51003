#include "app/Application.h"

#include "app/AppDelegate.h"
#include "app/CaptureCommands.h"
#include "app/CaptureSourceService.h"
#include "app/FloatingCards.h"
#include "app/PendingStartupServices.h"
#include "app/CaptureWindowContents.h"
#include "app/StillCaptureModules.h"
#include "app/RecorderState.h"
#include "app/ShortcutRegistrar.h"
#include "app/SignInHandoff.h"
#include "capture/vault/TitleGenerator.h"
#include "windows/preferences/AccountPages.h"
#include "app/SingleInstance.h"
#include "app/TrayStatusItem.h"
#include "app/UploadProgressSource.h"
#include "app/VideoUploadCommands.h"
#include "app/WindowCoordinator.h"
#include "capture/PinnedImageManager.h"
#include "capture/QuickAccessOverlayManager.h"
#include "capture/ScreenshotManager.h"
#include "capture/CaptureSource.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "capture/vault/ClipboardWriter.h"
#include "capture/vault/SnipUploader.h"
#include "capture/vault/SettingsModelVaultSettings.h"
#include "core/AppEvents.h"
#include "core/DNDManager.h"
#include "core/GlobalHotKeyManager.h"
#include "core/NotificationManager.h"
#include "core/PendingSignIn.h"
#include "core/PermissionProbe.h"
#include "core/PermissionsManager.h"
#include "core/PermissionsManagerSource.h"
#include "core/SecretStore.h"
#include "core/SettingsModel.h"
#include "core/UpdateManager.h"
#include "platform/dbus/NotificationBackend.h"
#include "platform/desktop/DndBackend.h"
#include "platform/desktop/TerminationSignalWatcher.h"
#include "platform/secrets/SecretBackend.h"
#include "platform/x11/HotKeyBackend.h"
#include "platform/x11/ScreenGrabber.h"
#include "platform/x11/TopLevelWindows.h"
#include "support/AppLog.h"
#include "support/AppPaths.h"

#include <QImageReader>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>

namespace {

// The capture commands' view of the capture source.
class CaptureSourceSnapshots : public CaptureSourceService {
public:
    explicit CaptureSourceSnapshots(CaptureSource &source) : m_source(source) {}
    void snapshot() override { m_source.snapshot(); }

private:
    CaptureSource &m_source;
};

}  // namespace

Application::Application(int &argc, char **argv) : m_app(argc, argv) {
    QApplication::setApplicationName(QStringLiteral("Quibra"));
    QApplication::setOrganizationName(QStringLiteral("Quibra"));
    QApplication::setApplicationVersion(QStringLiteral(QUIBRA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("com.dervan.quibra"));
    QApplication::setQuitOnLastWindowClosed(false);
}

// Members go in reverse order of declaration: the shell first, then the
// subsystems, then the services. Each service's destructor withdraws it as
// its type's shared instance.
Application::~Application() = default;

int Application::run() {
    m_commandLine = parseCommandLine(QApplication::arguments().mid(1));
    if (m_commandLine.mode == CommandLine::Mode::invalid) {
        std::fprintf(stderr, "quibra: %s\n", qPrintable(m_commandLine.error));
        return 2;
    }

    // One instance per user: a launch that raced the check in main() still
    // hands its request over and ends here.
    m_instance = std::make_unique<SingleInstance>();
    QString instanceError;
    switch (m_instance->start(m_commandLine.request, &instanceError)) {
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

    startServices();
    buildShell();
    wireShell();
    startPreferences();
    m_delegate->applicationDidFinishLaunching();

    // This launch's own link or action runs once start-up is through.
    if (m_commandLine.request.kind != InstanceRequest::Kind::reopen) {
        QMetaObject::invokeMethod(
            m_delegate.get(), [this] { m_delegate->handleRequest(m_commandLine.request); }, Qt::QueuedConnection);
    }
    // For start-up measurements: quit once the first turns of the event
    // loop (the tray icon, the initial state of every subscription) are done.
    if (qEnvironmentVariableIsSet("QUIBRA_QUIT_WHEN_READY")) {
        QTimer::singleShot(0, &m_app, [] { QTimer::singleShot(0, qApp, &QApplication::quit); });
    }

    const int status = QApplication::exec();
    if (m_vault) m_vault->flush();  // the last index save reaches the disk
    return status;
}

// Services, in dependency order: log, notices, secrets, settings, Do Not
// Disturb (its start repairs a session a crash left on), permissions, hot keys.
void Application::startServices() {
    AppLog::shared();
    m_notifications = std::make_unique<NotificationManager>(m_loader.notifications());
    NotificationManager::setShared(m_notifications.get());
    m_secretBackend = m_loader.secrets();
    m_secrets = std::make_unique<SecretStore>(*m_secretBackend, AppPaths::supportDir());
    m_settings = std::make_unique<SettingsModel>(AppPaths::settingsFile(), m_secrets.get(), AppPaths::autostartDir());
    SettingsModel::setShared(m_settings.get());
    m_dnd = std::make_unique<DNDManager>(m_loader.dnd(), DNDManager::defaultMarkerPath());
    DNDManager::setShared(m_dnd.get());
    m_permissions = std::make_unique<PermissionsManager>(m_loader.permissionProbe());
    PermissionsManager::setShared(m_permissions.get());
    m_permissionsSource = std::make_unique<PermissionsManagerSource>(*m_permissions);
    m_hotKeys = std::make_unique<GlobalHotKeyManager>(m_loader.hotKeys());
    GlobalHotKeyManager::setShared(m_hotKeys.get());
    m_pendingSignIn = std::make_unique<PendingSignIn>();
    PendingSignIn::setShared(m_pendingSignIn.get());

    // Neighbours the shell reaches through small interfaces; the modules
    // that are not part of the application yet have their resting state.
    m_vaultSettings = std::make_unique<SettingsModelVaultSettings>(*m_settings);
    m_captureSource = std::make_unique<CaptureSource>(m_loader.activeWindows());
    CaptureSource::setShared(m_captureSource.get());
    m_captureSourceService = std::make_unique<CaptureSourceSnapshots>(*m_captureSource);
    m_recorder = std::make_unique<RecorderState>();
    m_uploads = std::make_unique<UploadProgressSource>();
    startCapture();
    m_startup = std::make_unique<PendingStartupServices>(
        [this] {
            m_updates = std::make_unique<UpdateManager>(m_settings->store());
            UpdateManager::setShared(m_updates.get());
        },
        [this] {
            m_vault = std::make_unique<CaptureHistoryManager>(*m_vaultSettings, m_notifications.get());
            m_vault->setSharingServices(m_clipboard.get(), m_snipUploader.get());
            CaptureHistoryManager::setShared(m_vault.get());
        },
        [this] { m_captureSource->beginTracking(); });
}

// Still capture: the screen, the clipboard, the post-capture service and
// pinned snips. Uploads wait for the upload module; until then the uploader
// says so instead of pretending.
void Application::startCapture() {
    m_screen = m_loader.screenAccess();
    m_clipboard = std::make_unique<ClipboardWriter>();
    m_snipUploader = std::make_unique<UnavailableSnipUploader>();
    m_screenshots = std::make_unique<ScreenshotManager>(*m_screen.grabber, *m_screen.windows);
    QuickAccessOverlayManager::Services services(*m_settings, *m_clipboard, *m_snipUploader);
    services.vault = [this] { return m_vault.get(); };
    services.notifier = m_notifications.get();
    m_quickAccess = std::make_unique<QuickAccessOverlayManager>(std::move(services));
    QuickAccessOverlayManager::setShared(m_quickAccess.get());
    m_pins = std::make_unique<PinnedImageManager>(*m_clipboard);
    PinnedImageManager::setShared(m_pins.get());
    m_stillCapture = std::make_unique<StillCaptureModules>(*m_screenshots, *m_quickAccess);
}

void Application::buildShell() {
    m_contents = std::make_unique<CaptureWindowContents>(*m_quickAccess, *m_settings, AppEvents::shared());
    m_windows = std::make_unique<WindowCoordinator>(*m_recorder, *m_permissionsSource, *m_contents);
    m_cards = std::make_unique<FloatingCards>(*m_settings, *m_uploads, *m_quickAccess, *m_contents);

    // The commands. Screenshots, the post-capture actions and the capture
    // source are part of this build; the Scroll Snip engine and the video
    // uploader are not yet: their commands say so until set here.
    m_commands = std::make_unique<CaptureCommands>(CaptureCommands::Services{
        *m_settings, *m_recorder, *m_permissionsSource, *m_windows, *m_notifications, AppEvents::shared()});
    m_commands->modules.captureSource = m_captureSourceService.get();
    m_commands->screenRecordingGrantedNow = [this] { return m_permissions->checkNow(Permission::screenRecording); };
    m_commands->loadEditable = [this](const CaptureHistoryRecord &record) {
        return m_vault ? m_vault->editable(record) : std::nullopt;
    };
    m_commands->modules.screenshots = m_stillCapture.get();
    m_commands->modules.quickAccess = m_stillCapture.get();
    m_videoUploads = std::make_unique<VideoUploadCommands>(*m_settings, *m_windows, *m_notifications);
    m_videoUploads->probe = m_videoProbe.get();
    m_signIn = std::make_unique<SignInHandoff>(*m_settings, *m_notifications, *m_pendingSignIn);
    m_signIn->openSettings = [](const QString &tab) { Q_EMIT AppEvents::shared().openSettingsWindow(tab); };

    m_statusItem = std::make_unique<TrayStatusItem>(
        TrayStatusItem::Sources{*m_settings, *m_recorder, *m_uploads, *m_permissionsSource});
    m_statusItem->updateAvailability = [this] {
        if (!m_updates) return TrayStatusItem::UpdateAvailability{false, QString()};
        return TrayStatusItem::UpdateAvailability{m_updates->canCheckForUpdates(), m_updates->unavailableReason()};
    };
    m_windows->statusAnchor = [this] { return m_statusItem->anchorRect(); };
    m_shortcuts =
        std::make_unique<ShortcutRegistrar>(*m_hotKeys, *m_settings, *m_notifications, [this](const QString &action) {
            if (m_delegate) m_delegate->runAction(action);
        });
    m_delegate = std::make_unique<AppDelegate>(AppDelegate::Services{
        *m_settings, *m_recorder, *m_uploads, *m_quickAccess, *m_permissionsSource, *m_startup, *m_shortcuts,
        *m_statusItem, *m_windows, *m_cards, AppEvents::shared(), *m_commands, *m_videoUploads, *m_signIn});
    m_delegate->onCheckForUpdates = [this] {
        if (m_updates) m_updates->checkForUpdates();
    };
    m_delegate->onQuit = [] { QApplication::quit(); };
    m_statusItem->onCommand = [this](StatusMenuCommand command) { m_delegate->runMenuCommand(command); };
}

// The preferences window's services. The store opens after start-up, so the
// window asks for it each time; the service's pages come from the
// "serviceBaseURL" setting.
void Application::startPreferences() {
    PreferencesServices services(*m_settings, AppEvents::shared());
    services.permissions = m_permissions.get();
    services.dnd = m_dnd.get();
    services.hotKeys = m_hotKeys.get();
    services.pendingSignIn = m_pendingSignIn.get();
    services.vault = [this] { return m_vault.get(); };
    services.accountPages = AccountPages::fromBaseURL(
        m_settings->store().value(QLatin1String(SignInHandoff::kServiceBaseURLKey)).toString());
    services.namingUnavailableReason = [this]() -> std::optional<QString> {
        if (!m_vault || !m_vault->naming().backends().languageModel) return std::nullopt;
        return TitleGenerator::unavailableReason(*m_vault->naming().backends().languageModel);
    };
    services.notify = [this](const QString &title, const QString &body) {
        m_notifications->send(title, body, m_settings->notificationSoundsEnabled(), true);
    };
    m_contents->setPreferencesServices(services);
}

void Application::wireShell() {
    // Failures the user must hear about go out as critical notices; without a
    // notification service they appear as a tray message instead.
    auto tell = [this](const QString &message) {
        m_notifications->send(QStringLiteral("Quibra"), message, false, true);
    };
    QObject::connect(m_settings.get(), &SettingsModel::launchAtStartupFailed, &m_app, tell);
    QObject::connect(m_settings.get(), &SettingsModel::licenseKeySaveFailed, &m_app, tell);
    QObject::connect(
        m_notifications.get(), &NotificationManager::criticalFallback, &m_app, [this](const QString &text) {
            if (m_statusItem->tray()) {
                m_statusItem->tray()->showMessage(QStringLiteral("Quibra"), text, QSystemTrayIcon::Warning);
            }
        });

    QObject::connect(m_instance.get(), &SingleInstance::requestReceived, m_delegate.get(), &AppDelegate::handleRequest);
    QObject::connect(&m_app, &QGuiApplication::applicationStateChanged, m_delegate.get(),
                     [this](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) m_delegate->applicationDidBecomeActive();
                     });

    // Logging out or `kill` ends the app through the same quit as the menu.
    m_signals = std::make_unique<TerminationSignalWatcher>();
    QObject::connect(m_signals.get(), &TerminationSignalWatcher::terminationRequested, &m_app,
                     [] { QApplication::quit(); });
    QObject::connect(&m_app, &QApplication::aboutToQuit, [] {
        logg(LogArea::app, QStringLiteral("quit"));
        AppLog::shared().flush();
    });
}
