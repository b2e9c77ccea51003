#pragma once

#include "app/WindowContentFactory.h"
#include "vault-window/VaultWindowServices.h"
#include "windows/about/AboutView.h"
#include "windows/onboarding/OnboardingView.h"
#include "windows/preferences/PreferencesServices.h"

#include <functional>
#include <memory>

class AppEvents;
class CaptureHistoryManager;
class QuickAccessOverlayManager;
class SettingsModel;
class UploadCenter;
class UserNotifier;

// The window contents of the application's modules. The composition root
// hands in every module before a window can open; a content asked for without
// its module is an empty widget, and the log says which.
class CaptureWindowContents : public WindowContentFactory {
public:
    // What the Capture Vault window needs, handed to it whole, and the store
    // it shows; set once the shell exists.
    struct VaultWindowServices : ::VaultWindowServices {
        // The store, once it has opened (null before).
        std::function<CaptureHistoryManager *()> history;
    };

    CaptureWindowContents(QuickAccessOverlayManager &quickAccess, SettingsModel &settings, AppEvents &events)
        : m_quickAccess(quickAccess), m_settings(settings), m_events(events) {}

    void setVaultWindowServices(VaultWindowServices services) { m_vault = std::move(services); }

    QWidget *quickAccessCardContent(std::function<void()> onAnnotate) override;
    // Needs `trimRecorder`.
    QWidget *trimContent(const PendingRecording &recording) override;

    RecorderState *trimRecorder = nullptr;
    UserNotifier *trimNotifier = nullptr;

    QWidget *uploadCardContent() override;

    // The upload progress model the HUD shows and
    // the HUD's pause action for video uploads.
    UploadCenter *uploads = nullptr;
    std::function<void()> pauseVideoUpload;

    // The editor window's content, made by `makeEditor`.
    QWidget *editorContent() override;
    std::function<QWidget *()> makeEditor;

    QWidget *captureVaultPlaceholder(int height) override;
    QWidget *captureVaultContent(const QElapsedTimer &requested) override;
    void whenCaptureVaultReady(QObject *context, std::function<void()> then) override;
    void setShellMenu(QWidget *vaultContent, QMenu *menu) override;

    // The recorder's set-up panel, made by `makeRecorderPanel`.
    QWidget *recorderPanelContent() override;
    std::function<QWidget *()> makeRecorderPanel;

    // The preferences window, once its services are set.
    void setPreferencesServices(const PreferencesServices &services);
    QWidget *settingsContent(const QString &tab) override;
    void selectSettingsTab(QWidget *content, const QString &tab) override;

    // The first-run guide and the About window, once their services are set.
    // The About window's services are made each time it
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
