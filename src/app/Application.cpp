#include "app/Application.h"

#include "app/AppDelegate.h"
#include "app/CaptureCommands.h"
#include "app/CaptureSourceService.h"
#include "app/FloatingCards.h"
#include "app/PendingStartupServices.h"
#include "app/CaptureWindowContents.h"
#include "platform/desktop/FileRevealer.h"
#include "platform/ocr/OcrEngine.h"
#include "app/StillCaptureModules.h"
#include "app/ScrollSnipModule.h"
#include "recording/session/RecorderState.h"
#include "app/RecorderEditorSession.h"
#include "app/ShellWindow.h"
#include "app/ShortcutRegistrar.h"
#include "app/SignInHandoff.h"
#include "capture/vault/TitleGenerator.h"
#include "windows/preferences/AccountPages.h"
#include "app/SingleInstance.h"
#include "app/TrayStatusItem.h"
#include "app/UploadCenterProgressSource.h"
#include "app/VaultWindowSources.h"
#include "app/VideoUploadProgressSource.h"
#include "app/VideoUploadCommands.h"
#include "app/WindowCoordinator.h"
#include "capture/PinnedImageManager.h"
#include "capture/QuickAccessOverlayManager.h"
#include "capture/ScreenshotManager.h"
#include "capture/CaptureSource.h"
#include "capture/DelayedTaskScheduler.h"
#include "cloud/CloudManager.h"
#include "cloud/MetadataSyncManager.h"
#include "cloud/UploadCenter.h"
#include "cloud/DirectVideoUpload.h"
#include "cloud/VideoProcessingMonitor.h"
#include "cloud/VideoUploadManager.h"
#include "core/ServiceConfig.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "capture/vault/TextRecognizer.h"
#include "capture/vault/ClipboardWriter.h"
#include "capture/vault/SnipUploader.h"
#include "capture/vault/SettingsModelVaultSettings.h"
#include "recording/engine/RecordingEngine.h"
#include "recording/engine/RecordingRecovery.h"
#include "recording/overlays/SessionRecordingOverlays.h"
#include "recording/panel/RecorderControlPanel.h"
#include "recording/session/SelectionOverlayAreaPicker.h"
#include "recording/session/RecorderManager.h"
#include "recording/session/RecordingOverlays.h"
#include "recording/session/SystemRecordingDevices.h"
#include "recording/session/TakeEngine.h"
#include "recording/session/TakeLibrary.h"
#include "recording/session/TakeUnderway.h"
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
#include "editor/window/EditorDialogs.h"
#include "editor/window/EditorServices.h"
#include "editor/window/EditorVault.h"
#include "editor/inspector/EditorInspectorParts.h"
#include "editor/window/MainView.h"
#include "platform/dbus/NotificationBackend.h"
#include "platform/desktop/DndBackend.h"
#include "platform/desktop/TerminationSignalWatcher.h"
#include "platform/secrets/SecretBackend.h"
#include "platform/ClickSource.h"
#include "platform/DesktopWindowList.h"
#include "platform/HotKeyBackend.h"
#include "platform/ScreenGrabber.h"
#include "platform/ScrollInput.h"
#include "platform/TopLevelWindows.h"
#include "platform/TrayHostWatcher.h"
#include "platform/WindowSystem.h"
#include "platform/dbus/StatusNotifierIcon.h"
#include "recording/trim/MediaTrimPlayer.h"
#include "scroll/ManualCaptureSession.h"
#include "scroll/ScreenScrollFrameGrabber.h"
#include "scroll/ScrollClock.h"
#include "scroll/ScrollSelectionOverlay.h"
#include "scroll/ScrollingScreenshotManager.h"
#include "support/AppLog.h"
#include "support/AppPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QDateTime>
#include <QImageReader>
#include <QLoggingCategory>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

namespace {

// Ends every event loop once `saving` answers false, or 30 s after `since`.
void exitOnceSaved(QCoreApplication *app, const std::function<bool()> &saving, const QElapsedTimer &since) {
    if (saving() && since.elapsed() < 30'000) {
        QTimer::singleShot(100, app, [app, saving, since] { exitOnceSaved(app, saving, since); });
        return;
    }
    QCoreApplication::exit(0);
}

// The capture commands' view of the capture source.
class CaptureSourceSnapshots : public CaptureSourceService {
public:
    explicit CaptureSourceSnapshots(CaptureSource &source) : m_source(source) {}
    std::optional<QString> snapshot() override {
        const std::optional<CaptureSource::Snapshot> snapshot = m_source.snapshot();
        return snapshot ? snapshot->title() : std::nullopt;
    }

private:
    CaptureSource &m_source;
};

// Where the recorder's takes go: the Capture Vault (opened a moment after
// launch) and the video uploader.
class VaultTakeLibrary : public TakeLibrary {
public:
    VaultTakeLibrary(std::function<CaptureHistoryManager *()> vault, VideoUploadService &uploader)
        : m_vault(std::move(vault)), m_uploader(uploader) {}
    void insert(const CaptureHistoryRecord &record) override {
        if (CaptureHistoryManager *vault = m_vault()) vault->insert(record);
    }
    void applyTrim(const QUuid &recordID, qint64 newDuration) override {
        if (CaptureHistoryManager *vault = m_vault()) vault->applyTrim(recordID, newDuration);
    }
    void upload(const QString &file, const QString &apiKey, const QString &resolution, int fps,
                qint64 duration) override {
        m_uploader.upload(file, apiKey, resolution, fps, duration);
    }

private:
    std::function<CaptureHistoryManager *()> m_vault;
    VideoUploadService &m_uploader;
};

}  // namespace

Application::Application(int &argc, char **argv) : m_app(argc, argv) {
    QApplication::setApplicationName(QStringLiteral("Quibra"));
    QApplication::setOrganizationName(QStringLiteral("Quibra"));
    QApplication::setApplicationVersion(QStringLiteral(QUIBRA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("com.dervan.quibra"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Libraries' debug chatter is not for users (Qt Multimedia's FFmpeg
    // backend prints its codec listing at every start); the application
    // writes its own log. QT_LOGGING_RULES still turns it back on.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

// Members go in reverse order of declaration: the shell first, then the
// subsystems, then the services. Each service's destructor withdraws it as
// its type's shared instance.
Application::~Application() {
    // The editor window's content refers to the editor's services, which go
    // before the application object that would delete the window.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<ShellWindow *>(widget);
        if (window && window->identifier() == QLatin1String("editor")) delete window;
    }
}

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
    startTrimEditor();
    startRecorderPanel();
    startEditor();
    wireShell();
    startPreferences();
    startGuideWindows();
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
    WindowSystem::install(m_loader.windowSystem());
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
    startUploads();
    startVideoUploads();
    startCapture();
    startScrollSnips();
    startRecording();
    m_startup = std::make_unique<PendingStartupServices>(
        [this] {
            m_updates = std::make_unique<UpdateManager>(m_settings->store());
            UpdateManager::setShared(m_updates.get());
        },
        [this] {
            m_vault = std::make_unique<CaptureHistoryManager>(*m_vaultSettings, m_notifications.get());
            m_vault->setSharingServices(m_clipboard.get(), m_snipUploader);
            m_vault->setMetadataSyncHook([this](const CaptureHistoryRecord &record) {
                m_metadataSync->enqueueRecord(record, m_settings->licenseKey());
            });
            CaptureHistoryManager::setShared(m_vault.get());
            // Takes recovered at launch join the vault like finished ones.
            m_recordingSession->adoptRecoveredTakes(std::exchange(m_recoveredTakes, {}));
        },
        [this] { m_captureSource->beginTracking(); });
    m_startup->resumeSyncQueueHook = [this](const QString &key) { m_metadataSync->resume(key); };
    m_startup->sweepOrphanedUploadBodiesHook = [] { CloudManager::sweepOrphanedUploadBodies(); };
    QObject::connect(m_settings.get(), &SettingsModel::licenseKeyForSync, m_metadataSync.get(),
                     &MetadataSyncManager::resume);
}

// Uploads: the progress model behind the HUD, the uploader of snips and
// forms, and the metadata sync queue with the jobs an earlier run left.
void Application::startUploads() {
    m_uploadTimers = std::make_unique<TimerTaskScheduler>();
    m_service = std::make_unique<ServiceConfig>(m_settings->store());
    m_uploadCenter = std::make_unique<UploadCenter>(*m_uploadTimers);
    UploadCenter::setShared(m_uploadCenter.get());
    m_uploads = std::make_unique<UploadCenterProgressSource>(*m_uploadCenter);
    m_cloud = std::make_unique<CloudManager>(*m_service, *m_uploadCenter);
    m_snipUploader = m_cloud.get();
    m_metadataSync = std::make_unique<MetadataSyncManager>(*m_cloud, *m_service, *m_uploadTimers,
                                                           AppPaths::supportDir() + QStringLiteral("/MetadataSync"));
    MetadataSyncManager::setShared(m_metadataSync.get());
}

// Video uploads: the processing monitor, the upload manager with its resume
// points and failed list in the settings file, and the shell's view of them
// (in place of the plain progress model's). A trimmed file gets a fresh
// upload; quitting mid-upload leaves it paused, ready to resume.
void Application::startVideoUploads() {
    m_videoMonitor = std::make_unique<VideoProcessingMonitor>(
        VideoProcessingMonitor::Services{*m_service, [this] { return m_settings->licenseKey(); }});
    VideoProcessingMonitor::setShared(m_videoMonitor.get());
    VideoUploadManager::Services services{*m_service, m_settings->store(), *m_uploadCenter, *m_notifications,
                                          *m_videoMonitor};
    services.vault = [this] { return m_vault.get(); };
    services.latestSourceTitle = [this]() -> std::optional<QString> {
        const auto &latest = m_captureSource->latest();
        return latest ? latest->title() : std::nullopt;
    };
    services.copyText = [this](const QString &text) { m_clipboard->setText(text); };
    services.soundsEnabled = [this] { return m_settings->notificationSoundsEnabled(); };
    m_videoUploadManager = std::make_unique<VideoUploadManager>(std::move(services));
    VideoUploadManager::setShared(m_videoUploadManager.get());
    auto source = std::make_unique<VideoUploadProgressSource>(*m_uploadCenter, *m_videoUploadManager);
    m_videoUploadSource = source.get();
    m_uploads = std::move(source);
    QObject::connect(&AppEvents::shared(), &AppEvents::videoFileReplaced, m_videoUploadManager.get(),
                     [this](const QString &path) { m_videoUploadManager->directUpload().clearResumePoint(path); });
    QObject::connect(&m_app, &QCoreApplication::aboutToQuit, m_videoUploadManager.get(),
                     [this] { m_videoUploadManager->shutdownForQuit(); });
}

// Still capture: the screen, the clipboard, the post-capture service and
// pinned snips.
void Application::startCapture() {
    // The desktop portal may say no (or nobody answers it): the user hears
    // why nothing was captured.
    m_screen = m_loader.screenAccess([notifications = m_notifications.get()](const GrabError &error) {
        notifications->send(QStringLiteral("Screen Capture Unavailable"),
                            error.code == GrabError::Code::noDisplay
                                ? QStringLiteral("This Wayland session has no desktop portal for screenshots.")
                                : QStringLiteral("Your desktop didn\u2019t allow the screenshot."),
                            false, true);
    });
    m_clipboard = std::make_unique<ClipboardWriter>();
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

// Scroll Snips: the selection overlay (over a frozen picture of the desktop
// when no compositor can show it through), frames grabbed on a thread of
// their own, the wheel and pointer through XTEST; manual capture with its
// outline and panel on the same grabber, input and clock.
void Application::startScrollSnips() {
    m_scrollInput = m_loader.scrollInput();
    m_scrollFrames = std::make_unique<ScreenScrollFrameGrabber>(m_loader.scrollFrameGrabbers());
    m_scrollClock = std::make_unique<SteadyScrollClock>();
    m_manualScroll = std::make_unique<ManualCaptureSession>(
        ManualCaptureSession::World{*m_scrollFrames, *m_scrollInput, *m_scrollClock, {}});
    m_scrollSelection = std::make_unique<ScrollSelectionOverlayRunner>([this] {
        if (WindowSystem::current().isCompositing()) return QImage();
        return m_screen.grabber->grabAllMonitors().image;
    });
    ScrollingScreenshotManager::Services services{
        [this] { return m_settings->scrollCaptureMode(); },
        [this](Permission permission) { return m_permissions->checkNow(permission); },
        *m_scrollSelection,
        *m_scrollFrames,
        *m_scrollInput,
        *m_scrollClock,
        {},
        m_manualScroll.get()};
    m_scrollSnips = std::make_unique<ScrollingScreenshotManager>(std::move(services));
    m_scrollSnipModule = std::make_unique<ScrollSnipModule>(*m_scrollSnips);
}

// The recorder: the engine, the devices of this session, the area picker of
// the still captures, and the overlays of a take. Takes a crash left
// unfinished are finished first, so nothing recorded is lost.
void Application::startRecording() {
    const QString saves = m_settings->getSaveDirectory();
    if (!QDir(saves).entryList({QStringLiteral(".*.recording")}, QDir::Files | QDir::Hidden).isEmpty()) {
        QElapsedTimer timer;
        timer.start();
        const QStringList recovered = RecordingRecovery::finishLeftovers(saves);
        logg(LogArea::recorder,
             QStringLiteral("unfinished takes recovered — %1 in %2ms").arg(recovered.size()).arg(timer.elapsed()));
        m_recoveredTakes = recovered;
    }
    RecordingEngine::Dependencies engine;
    engine.grabber = m_loader.recordingGrabbers();
    m_recordingEngine = std::make_unique<RecordingTakeEngine>(std::move(engine));
    m_recordingDevices = std::make_unique<SystemRecordingDevices>(m_loader.desktopWindows());
    m_recordingOverlays = startRecordingOverlays();
    m_recordingAreaPicker = std::make_unique<SelectionOverlayAreaPicker>(*m_scrollSelection, [](const QPointF &point) {
        const QScreen *screen = QGuiApplication::screenAt(point.toPoint());
        if (!screen) screen = QGuiApplication::primaryScreen();
        return SelectionOverlayAreaPicker::ScreenScale{screen ? QPointF(screen->geometry().topLeft()) : QPointF(),
                                                       screen ? screen->devicePixelRatio() : 1.0};
    });
    m_takeLibrary = std::make_unique<VaultTakeLibrary>([this] { return m_vault.get(); }, *m_videoUploadSource);

    RecorderManager::Hooks hooks;
    hooks.screenRecordingGranted = [this] { return m_permissions->checkNow(Permission::screenRecording); };
    hooks.refreshPermissions = [this] { m_permissionsSource->refresh(); };
    // The last probe's answer: probing the sound server here would stall the
    // start, and the engine leaves out a microphone that does not open.
    hooks.microphoneGranted = [this] { return m_permissions->granted().value(Permission::microphone, true); };
    hooks.cameraGranted = [this] { return m_permissions->granted().value(Permission::camera, true); };
    hooks.snapshotTitle = [this]() -> std::optional<QString> {
        const std::optional<CaptureSource::Snapshot> snapshot = m_captureSource->snapshot();
        return snapshot ? snapshot->title() : std::nullopt;
    };
    hooks.prepareFocusStatus = [this](std::function<void()> next) { m_dnd->prepareFocusStatus(next); };
    hooks.beginDoNotDisturb = [this] { m_dnd->beginRecordingSession(); };
    hooks.endDoNotDisturb = [this] { m_dnd->endRecordingSession(); };
    hooks.openOnboarding = [] { Q_EMIT AppEvents::shared().openOnboardingWindow(); };
    hooks.closeRecorderPanel = [] {
        if (ShellWindow *panel = WindowCoordinator::findWindow(QStringLiteral("recorder"))) panel->close();
    };
    hooks.activate = [] {};
    hooks.frontTrimWindow = [this] {
        if (m_windows) m_windows->showTrimWindow();
    };
    auto manager = std::make_unique<RecorderManager>(
        RecorderManager::Services{*m_settings, *m_notifications, *m_recordingEngine, *m_recordingDevices,
                                  *m_recordingOverlays, *m_recordingAreaPicker, *m_takeLibrary},
        std::move(hooks));
    m_recordingSession = manager.get();
    m_recorder = std::move(manager);

    // Quitting during a take saves it; the vault's index is flushed after.
    QObject::connect(&m_app, &QCoreApplication::aboutToQuit, m_recordingSession,
                     [this] { m_recordingSession->finishForQuit(30'000); });
}

// The overlays of a take over this desktop: XInput2 clicks, the camera on
// Qt Multimedia's FFmpeg backend (as the trim preview), Esc through the
// global hot keys, and the recorder (made after them) for the bar.
std::unique_ptr<RecordingOverlays> Application::startRecordingOverlays() {
    MediaTrimPlayer::preferFfmpegBackend();
    return SessionRecordingOverlays::forDesktop(
        *m_settings, m_hotKeys.get(), m_loader.clicks(),
        [this] { return m_permissions->granted().value(Permission::camera, true); },
        [this] { return m_recordingSession; });
}

void Application::buildShell() {
    m_contents = std::make_unique<CaptureWindowContents>(*m_quickAccess, *m_settings, AppEvents::shared());
    m_contents->uploads = m_uploadCenter.get();
    m_windows = std::make_unique<WindowCoordinator>(*m_recorder, *m_permissionsSource, *m_contents);
    m_cards = std::make_unique<FloatingCards>(*m_settings, *m_uploads, *m_quickAccess, *m_contents);
    // Cards keep out of a take's picture and off its bar; when a countdown
    // or a take starts or ends they are placed again (shown once it ends if
    // there was no room). Desktop notices that can wait are held for as long
    // as the take is under way: the notification daemon may draw them over
    // the recorded region.
    m_cards->keepClear = [this] { return m_recordingOverlays ? m_recordingOverlays->keepClear() : QList<QRect>(); };
    const auto placeCards = [this] {
        m_cards->syncQuickAccessWindow();
        m_cards->syncUploadProgressWindow();
    };
    auto *underway = new TakeUnderway(*m_recordingSession, *m_recordingOverlays, m_recordingSession);
    QObject::connect(underway, &TakeUnderway::underwayChanged, m_notifications.get(), [this](bool held) {
        if (held)
            m_notifications->holdNotices();
        else
            m_notifications->releaseHeldNotices();
    });
    QObject::connect(underway, &TakeUnderway::underwayChanged, m_cards.get(), placeCards);
    QObject::connect(m_recordingSession, &RecorderState::isRecordingChanged, m_cards.get(), placeCards);
    QObject::connect(m_recordingSession, &RecorderState::isStartingRecordingChanged, m_cards.get(), placeCards);

    // The commands: screenshots, Scroll Snips, the post-capture actions, the
    // capture source and the video uploader.
    m_commands = std::make_unique<CaptureCommands>(CaptureCommands::Services{
        *m_settings, *m_recorder, *m_permissionsSource, *m_windows, *m_notifications, AppEvents::shared()});
    m_commands->modules.captureSource = m_captureSourceService.get();
    m_commands->screenRecordingGrantedNow = [this] { return m_permissions->checkNow(Permission::screenRecording); };
    if (m_loader.screenThroughPortal()) {
        m_commands->screenUnavailableNotice = [] {
            return QStringLiteral(
                "This Wayland session has no desktop portal for screenshots. Install "
                "xdg-desktop-portal with your desktop\u2019s portal, then log in again.");
        };
    }
    m_commands->loadEditable = [this](const CaptureHistoryRecord &record) {
        return m_vault ? m_vault->editable(record) : std::nullopt;
    };
    m_commands->modules.screenshots = m_stillCapture.get();
    m_commands->modules.quickAccess = m_stillCapture.get();
    m_commands->modules.scrollSnips = m_scrollSnipModule.get();
    m_videoUploads = std::make_unique<VideoUploadCommands>(*m_settings, *m_windows, *m_notifications);
    m_videoUploads->probe = m_videoProbe.get();
    m_videoUploads->uploader = m_videoUploadSource;
    m_contents->pauseVideoUpload = [this] { m_videoUploadManager->pauseActiveUpload(); };
    m_signIn = std::make_unique<SignInHandoff>(*m_settings, *m_notifications, *m_pendingSignIn);
    m_signIn->openSettings = [](const QString &tab) { Q_EMIT AppEvents::shared().openSettingsWindow(tab); };

    m_trayHosts = m_loader.trayHosts();
    m_ownStatusNotifier = m_loader.statusNotifierIcon();
    m_statusItem = std::make_unique<TrayStatusItem>(TrayStatusItem::Sources{
        *m_settings, *m_recorder, *m_uploads, *m_permissionsSource, m_trayHosts.get(), m_ownStatusNotifier.get()});
    // Without a tray the Capture Vault window shows the same menu.
    m_windows->setShellMenu(m_statusItem->menu());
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
    // Not critical: without a notification service the critical fallback
    // would show it as a failed upload; the window it speaks of is on
    // screen anyway.
    m_delegate->notify = [this](const QString &title, const QString &body) {
        m_notifications->send(title, body, false, false);
    };
    m_statusItem->onCommand = [this](StatusMenuCommand command) { m_delegate->runMenuCommand(command); };
    startVaultWindow();
}

// The Capture Vault window: the store (once open), Show in Folder, notices,
// and the editor and video upload for its actions.
void Application::wireShell() {
    // Failures the user must hear about go out as critical notices; without a
    // notification service they appear as a message in the upload HUD.
    auto tell = [this](const QString &message) {
        m_notifications->send(QStringLiteral("Quibra"), message, false, true);
    };
    QObject::connect(m_settings.get(), &SettingsModel::launchAtStartupFailed, &m_app, tell);
    QObject::connect(m_settings.get(), &SettingsModel::licenseKeySaveFailed, &m_app, tell);
    // Under the notice's own title: a refused delete or a full disk is no
    // failed upload.
    QObject::connect(m_notifications.get(), &NotificationManager::criticalNotice, &m_app,
                     [this](const QString &title, const QString &body) { m_uploadCenter->showNotice(title, body); });

    QObject::connect(m_instance.get(), &SingleInstance::requestReceived, m_delegate.get(), &AppDelegate::handleRequest);
    QObject::connect(&m_app, &QGuiApplication::applicationStateChanged, m_delegate.get(),
                     [this](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) m_delegate->applicationDidBecomeActive();
                     });

    // Logging out, `systemctl --user stop` or `kill` ends the app through the
    // same quit as the menu, but nobody is there to answer a prompt: the
    // editor stores its unsaved edits with the capture first and closes
    // without asking, and should any other window still ask, the app ends
    // regardless a moment later.
    m_signals = std::make_unique<TerminationSignalWatcher>();
    QObject::connect(m_signals.get(), &TerminationSignalWatcher::terminationRequested, &m_app, [this](int signal) {
        logg(LogArea::app, "termination signal " + QString::number(signal) + QStringLiteral(" \u2014 quitting"));
        if (m_editorSession) m_editorSession->endForTermination();
        // A take being saved is waited for (as long as the recorder itself
        // waits at quit): exiting every event loop would cut its file short.
        QElapsedTimer since;
        since.start();
        const std::function<bool()> saving = [this] {
            return m_recordingSession &&
                   (m_recordingSession->isRecording() || m_recordingSession->isStartingRecording() ||
                    m_recordingSession->isStoppingRecording());
        };
        QTimer::singleShot(1500, &m_app, [this, saving, since] { exitOnceSaved(&m_app, saving, since); });
        QApplication::quit();
    });
    QObject::connect(&m_app, &QApplication::aboutToQuit, [] {
        logg(LogArea::app, QStringLiteral("quit"));
        // Text recognition under way would hold the quit up for as long as
        // a long Scroll Snip takes; its record is recognised again next time.
        OcrEngine::cancelAll();
        AppLog::shared().flush();
    });
}
