// The composition root's window services: the Capture Vault, trim editor,
// recorder panel, annotation editor, preferences, first-run guide and About
// windows get what their content needs from the services made at start-up.
#include "app/Application.h"

#include "app/CaptureCommands.h"
#include "app/CaptureWindowContents.h"
#include "app/RecorderEditorSession.h"
#include "app/ShellWindow.h"
#include "app/SignInHandoff.h"
#include "app/VaultWindowSources.h"
#include "app/VideoUploadCommands.h"
#include "app/WindowCoordinator.h"
#include "capture/PinnedImageManager.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "capture/vault/ClipboardWriter.h"
#include "capture/vault/SnipUploader.h"
#include "capture/vault/TextRecognizer.h"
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
#include "editor/inspector/EditorInspectorParts.h"
#include "editor/window/EditorDialogs.h"
#include "editor/window/EditorServices.h"
#include "editor/window/EditorVault.h"
#include "editor/window/MainView.h"
#include "platform/desktop/FileRevealer.h"
#include "recording/panel/RecorderControlPanel.h"
#include "recording/session/RecorderManager.h"
#include "recording/trim/MediaTrimPlayer.h"
#include "support/AppLog.h"
#include "windows/preferences/AccountPages.h"

#include <QDateTime>
#include <QStandardPaths>

void Application::startVaultWindow() {
    m_fileRevealer = std::make_unique<FileRevealer>();
    CaptureWindowContents::VaultWindowServices services;
    services.history = [this] { return m_vault.get(); };
    services.revealer = m_fileRevealer.get();
    services.notifier = m_notifications.get();
    services.onAnnotate = [this](const CaptureHistoryRecord &record) { m_commands->annotateFromVault(record); };
    services.onRetryVideoUpload = [this](const CaptureHistoryRecord &record) {
        m_videoUploads->retryVideoUploadFromHistory(record);
    };
    m_vaultUploads = std::make_unique<VideoUploadVaultSource>(*m_videoUploadManager);
    m_vaultProcessing = std::make_unique<VideoProcessingVaultSource>(*m_videoMonitor);
    m_vaultRecorder = std::make_unique<RecorderVaultSource>(*m_recorder);
    services.uploads = m_vaultUploads.get();
    services.processing = m_vaultProcessing.get();
    services.recorder = m_vaultRecorder.get();
    services.copyPlainText = [this](const QString &text) { m_clipboard->setText(text); };
    m_contents->setVaultWindowServices(std::move(services));
}

// The trim editor: the window content of a pending take, with the preview
// on Qt Multimedia's FFmpeg backend (chosen before any media object exists).
void Application::startTrimEditor() {
    MediaTrimPlayer::preferFfmpegBackend();
    m_contents->trimRecorder = m_recorder.get();
    m_contents->trimNotifier = m_notifications.get();
}

// The recorder's set-up panel, the recorder window's content. Switching the
// camera on asks the camera probe at that moment.
void Application::startRecorderPanel() {
    m_contents->makeRecorderPanel = [this]() -> QWidget * {
        return new RecorderControlPanel(
            RecorderControlPanel::Services{*m_recordingSession,
                                           *m_settings,
                                           *m_notifications,
                                           AppEvents::shared(),
                                           [this] { return m_permissions->checkNow(Permission::camera); },
                                           {}});
    };
}

// The annotation editor: its session over the recorder's hand-off and the
// services its output actions reach.
void Application::startEditor() {
    m_editorSession = std::make_unique<RecorderEditorSession>(*m_recorder);
    m_editorVault = std::make_unique<CaptureHistoryEditorVault>([this] { return m_vault.get(); });
    auto dialogs = std::make_unique<QtEditorDialogs>();
    dialogs->startFolder = [this] { return m_settings->getSaveDirectory(); };
    m_editorDialogs = std::move(dialogs);
    m_editorServices = std::make_unique<EditorServices>(*m_editorVault, *m_clipboard, *m_snipUploader, *m_notifications,
                                                        *m_editorDialogs, m_settings->store());
    m_editorServices->pin = [this](const QImage &image) { m_pins->show(image); };
    m_editorServices->recognize = [](const QImage &image) { return TextRecognizer::recognize(image); };
    m_editorServices->apiKey = [this] { return m_settings->licenseKey(); };
    m_editorServices->notificationSoundsEnabled = [this] { return m_settings->notificationSoundsEnabled(); };
    m_editorServices->openPreferences = [] { Q_EMIT AppEvents::shared().openSettingsWindow(QString()); };
    m_editorServices->downloadsFolder = [] {
        return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    };
    m_editorServices->secondsNow = [] { return QDateTime::currentSecsSinceEpoch(); };
    m_contents->makeEditor = [this] {
        return new MainView(*m_editorSession, *m_editorServices, editorInspectorParts());
    };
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
    services.accountPages = AccountPages::fromBaseURL(m_service->baseURLText());
    services.showInFolder = [open = FileRevealer::defaultFolderOpener()](const QString &folder) { open(folder); };
    services.namingUnavailableReason = [this]() -> std::optional<QString> {
        if (!m_vault || !m_vault->naming().backends().languageModel) return std::nullopt;
        return TitleGenerator::unavailableReason(*m_vault->naming().backends().languageModel);
    };
    services.notify = [this](const QString &title, const QString &body) {
        m_notifications->send(title, body, m_settings->notificationSoundsEnabled(), true);
    };
    m_contents->setPreferencesServices(services);
}

// The first-run guide and the About window. The guide is also where a grant
// that needs the user's hand sends them: it opens on the capture step with
// that grant's guide shown.
void Application::startGuideWindows() {
    m_contents->setOnboardingServices(
        OnboardingServices{*m_permissions,
                           *m_settings,
                           AccountPages::fromBaseURL(
                               m_settings->store().value(QLatin1String(SignInHandoff::kServiceBaseURLKey)).toString()),
                           {}});
    m_contents->makeAboutServices = [this] {
        AboutServices about;
        about.updates = m_updates.get();
        about.setPagesFrom(*m_service);
        about.revealer = m_fileRevealer.get();
        about.logFile = AppLog::shared().fileURL();
        about.appIcon = QApplication::windowIcon();
        return about;
    };
    QObject::connect(m_permissions.get(), &PermissionsManager::settingsGuideRequested, &m_app,
                     [this](Permission permission) {
                         m_windows->showOnboardingWindow();
                         ShellWindow *window = m_windows->onboardingWindow();
                         if (auto *view = window ? window->findChild<OnboardingView *>() : nullptr) {
                             view->showGuide(permission);
                         }
                     });
}
