#include "app/WindowContentsAssembly.h"

#include "app/CaptureCommands.h"
#include "app/CaptureWindowContents.h"
#include "app/CoreServices.h"
#include "platform/PendingHotKeyBackend.h"
#include "app/EditorAssembly.h"
#include "app/RecordingAssembly.h"
#include "app/ShellAssembly.h"
#include "app/ShellWindow.h"
#include "app/SignInHandoff.h"
#include "app/UploadServices.h"
#include "app/VaultWindowSources.h"
#include "cloud/VideoUploadCommands.h"
#include "app/WindowCoordinator.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "capture/vault/ClipboardWriter.h"
#include "capture/vault/TitleGenerator.h"
#include "cloud/VideoProcessingMonitor.h"
#include "cloud/VideoUploadManager.h"
#include "core/AppEvents.h"
#include "core/DNDManager.h"
#include "core/GlobalHotKeyManager.h"
#include "core/NotificationManager.h"
#include "core/PendingSignIn.h"
#include "core/PermissionsManager.h"
#include "core/ServiceConfig.h"
#include "core/SettingsModel.h"
#include "core/UpdateManager.h"
#include "platform/desktop/FileRevealer.h"
#include "recording/panel/RecorderControlPanel.h"
#include "recording/session/RecorderManager.h"
#include "support/AppLog.h"
#include "windows/preferences/AccountPages.h"

#include <QApplication>
#include <QIcon>

WindowContentsAssembly::WindowContentsAssembly(Needs needs) {
    provideVaultWindow(needs);
    provideRecorderWindows(needs);
    EditorAssembly &editor = needs.editor;
    needs.shell.contents->makeEditor = [&editor] { return editor.makeEditor(); };
    providePreferences(needs);
    provideGuideWindows(needs);
}

WindowContentsAssembly::~WindowContentsAssembly() = default;

// The Capture Vault window: the store (once open), Show in Folder, notices,
// the editor and video upload for its actions, and Copy link.
void WindowContentsAssembly::provideVaultWindow(Needs &needs) {
    fileRevealer = std::make_unique<FileRevealer>();
    CaptureWindowContents::VaultWindowServices services;
    services.history = needs.vault;
    services.revealer = fileRevealer.get();
    services.notifier = needs.core.notifications.get();
    CaptureCommands &commands = *needs.shell.commands;
    services.onAnnotate = [&commands](const CaptureHistoryRecord &record) { commands.annotateFromVault(record); };
    VideoUploadCommands &videoUploads = *needs.shell.videoUploads;
    services.onRetryVideoUpload = [&videoUploads](const CaptureHistoryRecord &record) {
        videoUploads.retryVideoUploadFromHistory(record);
    };
    vaultUploads = std::make_unique<VideoUploadVaultSource>(*needs.uploads.videoUploadManager);
    vaultProcessing = std::make_unique<VideoProcessingVaultSource>(*needs.uploads.videoMonitor);
    vaultRecorder = std::make_unique<RecorderVaultSource>(*needs.recording.recorder);
    services.uploads = vaultUploads.get();
    services.processing = vaultProcessing.get();
    services.recorder = vaultRecorder.get();
    services.copyPlainText = [clipboard = needs.core.clipboard.get()](const QString &text) {
        clipboard->setText(text);
    };
    needs.shell.contents->setVaultWindowServices(std::move(services));
}

// The trim editor, with its preview on Qt Multimedia (the multimedia
// plugin, loaded when the first preview opens), and the recorder's set-up
// panel. Switching the camera on asks the camera probe at that moment.
void WindowContentsAssembly::provideRecorderWindows(Needs &needs) {
    CaptureWindowContents &contents = *needs.shell.contents;
    contents.trimRecorder = needs.recording.recorder.get();
    contents.trimNotifier = needs.core.notifications.get();
    CoreServices &core = needs.core;
    RecorderManager &session = *needs.recording.session;
    contents.makeRecorderPanel = [&core, &session]() -> QWidget * {
        PermissionsManager &permissions = *core.permissions;
        return new RecorderControlPanel(
            RecorderControlPanel::Services{session,
                                           *core.settings,
                                           *core.notifications,
                                           AppEvents::shared(),
                                           [&permissions] { return permissions.checkNow(Permission::camera); },
                                           {}});
    };
}

// The preferences window's services. The store opens after start-up, so the
// window asks for it each time; the service's pages come from the
// "serviceBaseURL" setting.
void WindowContentsAssembly::providePreferences(Needs &needs) {
    CoreServices &core = needs.core;
    PreferencesServices services(*core.settings, AppEvents::shared());
    services.permissions = core.permissions.get();
    services.dnd = core.dnd.get();
    services.hotKeys = core.hotKeys.get();
    services.desktopShortcuts = core.desktopShortcuts;
    services.pendingSignIn = core.pendingSignIn.get();
    services.vault = needs.vault;
    services.accountPages = AccountPages::fromBaseURL(needs.uploads.service->baseURLText());
    services.showInFolder = [open = FileRevealer::defaultFolderOpener()](const QString &folder) { open(folder, {}); };
    services.namingUnavailableReason = [vault = needs.vault]() -> std::optional<QString> {
        const CaptureHistoryManager *store = vault();
        if (!store || !store->naming().backends().languageModel) return std::nullopt;
        return TitleGenerator::unavailableReason(*store->naming().backends().languageModel);
    };
    NotificationManager &notifications = *core.notifications;
    SettingsModel &settings = *core.settings;
    services.notify = [&notifications, &settings](const QString &title, const QString &body) {
        notifications.send(title, body, settings.notificationSoundsEnabled(), true);
    };
    needs.shell.contents->setPreferencesServices(services);
    // The desktop's own shortcuts depend on the hot keys' backend, which may
    // be chosen after start-up.
    if (core.hotKeyChoice)
        core.hotKeyChoice->whenChosen([&core, contents = needs.shell.contents.get(), services](const auto &) mutable {
            services.desktopShortcuts = core.desktopShortcuts;
            contents->setPreferencesServices(services);
        });
}

// The first-run guide and the About window. The guide is also where a grant
// that needs the user's hand sends them: it opens on the capture step with
// that grant's guide shown.
void WindowContentsAssembly::provideGuideWindows(Needs &needs) {
    CoreServices &core = needs.core;
    CaptureWindowContents &contents = *needs.shell.contents;
    contents.setOnboardingServices(OnboardingServices{
        *core.permissions,
        *core.settings,
        AccountPages::fromBaseURL(
            core.settings->store().value(QLatin1String(SignInHandoff::kServiceBaseURLKey)).toString()),
        {}});
    contents.makeAboutServices = [updates = needs.updates, service = needs.uploads.service.get(),
                                  revealer = fileRevealer.get()] {
        AboutServices about;
        about.updates = updates();
        about.setPagesFrom(*service);
        about.revealer = revealer;
        about.logFile = AppLog::shared().fileURL();
        // Drawn from the SVG at the hero's own size and scale.
        about.appIcon = QIcon(QStringLiteral(":/icons/quibra.svg"));
        return about;
    };
    WindowCoordinator &windows = *needs.shell.windows;
    QObject::connect(core.permissions.get(), &PermissionsManager::settingsGuideRequested, &windows,
                     [&windows](Permission permission) {
                         windows.showOnboardingWindow();
                         ShellWindow *window = windows.onboardingWindow();
                         if (auto *view = window ? window->findChild<OnboardingView *>() : nullptr) {
                             view->showGuide(permission);
                         }
                     });
}
