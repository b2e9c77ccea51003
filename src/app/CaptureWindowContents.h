#pragma once

#include "app/PlaceholderWindowContents.h"
#include "windows/about/AboutView.h"
#include "windows/onboarding/OnboardingView.h"
#include "windows/preferences/PreferencesServices.h"

#include <functional>
#include <memory>

class AppEvents;
class CaptureHistoryManager;
class FileRevealer;
class QuickAccessOverlayManager;
class SettingsModel;
class UploadCenter;
class UserNotifier;
class VaultProcessing;
class VaultRecorder;
class VaultVideoUploads;

struct CaptureHistoryRecord;

// The window contents of the modules that are part of the application; the
// rest are still placeholders.
class CaptureWindowContents : public PlaceholderWindowContents {
public:
    // What the Capture Vault window needs; set once the shell exists.
    struct VaultWindowServices {
        // The store, once it has opened (null before).
        std::function<CaptureHistoryManager *()> history;
        FileRevealer *revealer = nullptr;
        UserNotifier *notifier = nullptr;
        std::function<void(const CaptureHistoryRecord &)> onAnnotate;
        std::function<void(const CaptureHistoryRecord &)> onRetryVideoUpload;
        // The detail pane's views of the uploads, the processing and the
        // recorder, and plain text to the clipboard (Copy link).
        VaultVideoUploads *uploads = nullptr;
        VaultProcessing *processing = nullptr;
        VaultRecorder *recorder = nullptr;
        std::function<void(const QString &)> copyPlainText;
    };

    CaptureWindowContents(QuickAccessOverlayManager &quickAccess, SettingsModel &settings, AppEvents &events)
        : m_quickAccess(quickAccess), m_settings(settings), m_events(events) {}

    void setVaultWindowServices(VaultWindowServices services) { m_vault = std::move(services); }

    QWidget *quickAccessCardContent(std::function<void()> onAnnotate) override;
    // Needs `trimRecorder`; without it the placeholder shows.
    QWidget *trimContent(const PendingRecording &recording) override;

    RecorderState *trimRecorder = nullptr;
    UserNotifier *trimNotifier = nullptr;

    QWidget *uploadCardContent() override;

    // The upload progress model the HUD shows (the placeholder until set) and
    // the HUD's pause action for video uploads.
    UploadCenter *uploads = nullptr;
    std::function<void()> pauseVideoUpload;

    // The editor window's content; the placeholder until `makeEditor` is set.
    QWidget *editorContent() override;
    std::function<QWidget *()> makeEditor;

    QWidget *captureVaultContent() override;
    void setShellMenu(QWidget *vaultContent, QMenu *menu) override;

    // The recorder's set-up panel; the placeholder until `makeRecorderPanel` is set.
    QWidget *recorderPanelContent() override;
    std::function<QWidget *()> makeRecorderPanel;

    // The preferences window, once its services are set (a stand-in before).
    void setPreferencesServices(const PreferencesServices &services);
    QWidget *settingsContent(const QString &tab) override;
    void selectSettingsTab(QWidget *content, const QString &tab) override;

    // The first-run guide and the About window, once their services are set
    // (stand-ins before). The About window's services are made each time it
    // opens, so a service that started later is part of it.
    void setOnboardingServices(const OnboardingServices &services);
    QWidget *onboardingContent(std::function<void()> onDone) override;
    std::function<AboutServices()> makeAboutServices;
    QWidget *aboutContent() override;

private:
    std::unique_ptr<PreferencesServices> m_preferences;
    std::unique_ptr<OnboardingServices> m_onboarding;
    QuickAccessOverlayManager &m_quickAccess;
    SettingsModel &m_settings;
    AppEvents &m_events;
    VaultWindowServices m_vault;
};
