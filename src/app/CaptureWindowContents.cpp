#include "app/CaptureWindowContents.h"

#include "app/SignInHandoff.h"
#include "app/TrimWindowContent.h"
#include "capture/QuickAccessOverlayView.h"
#include "cloud/UploadHUD.h"
#include "core/AppEvents.h"
#include "core/Brand.h"
#include "core/SettingsModel.h"
#include "vault-window/CaptureHistoryView.h"
#include "vault-window/VaultToolbar.h"
#include "vault-window/VaultToolbarTexts.h"
#include "windows/preferences/SettingsView.h"

QWidget *CaptureWindowContents::quickAccessCardContent(std::function<void()> onAnnotate) {
    // The window's annotate action reads the card's item itself.
    return new QuickAccessOverlayView(m_quickAccess, m_settings, m_events,
                                      [onAnnotate](const QImage &, bool) { onAnnotate(); });
}

QWidget *CaptureWindowContents::trimContent(const PendingRecording &recording) {
    if (!trimRecorder) return PlaceholderWindowContents::trimContent(recording);
    return trimWindowContent(recording, *trimRecorder, trimNotifier, m_events);
}

QWidget *CaptureWindowContents::uploadCardContent() {
    if (!uploads) return PlaceholderWindowContents::uploadCardContent();
    auto *hud = new UploadHUD(*uploads, Brand::accent(), QColor::fromRgbF(0.2f, 0.72f, 0.4f),
                              QColor::fromRgbF(0.94f, 0.31f, 0.28f));
    hud->onPause = pauseVideoUpload;
    return hud;
}

QWidget *CaptureWindowContents::editorContent() {
    return makeEditor ? makeEditor() : PlaceholderWindowContents::editorContent();
}

QWidget *CaptureWindowContents::recorderPanelContent() {
    return makeRecorderPanel ? makeRecorderPanel() : PlaceholderWindowContents::recorderPanelContent();
}

QWidget *CaptureWindowContents::captureVaultContent() {
    CaptureHistoryManager *history = m_vault.history ? m_vault.history() : nullptr;
    if (!history) return PlaceholderWindowContents::captureVaultContent();
    SettingsModel &settings = m_settings;
    CaptureHistoryView::Services services{*history, settings.store()};
    services.notifier = m_vault.notifier;
    services.revealer = m_vault.revealer;
    services.onAnnotate = m_vault.onAnnotate;
    services.onRetryVideoUpload = m_vault.onRetryVideoUpload;
    services.uploads = m_vault.uploads;
    services.processing = m_vault.processing;
    services.recorder = m_vault.recorder;
    services.copyPlainText = m_vault.copyPlainText;
    services.apiKey = [&settings] { return settings.licenseKey(); };
    services.soundsEnabled = [&settings] { return settings.notificationSoundsEnabled(); };
    services.openSettings = [this](const QString &tab) { Q_EMIT m_events.openSettingsWindow(tab); };
    services.serviceHost = [&settings] {
        return VaultToolbarTexts::serviceHost(
            settings.store().value(QLatin1String(SignInHandoff::kServiceBaseURLKey)).toString());
    };
    return new CaptureHistoryView(std::move(services));
}

void CaptureWindowContents::setShellMenu(QWidget *vaultContent, QMenu *menu) {
    if (auto *view = qobject_cast<CaptureHistoryView *>(vaultContent)) view->toolbar()->setShellMenu(menu);
}

void CaptureWindowContents::setPreferencesServices(const PreferencesServices &services) {
    m_preferences = std::make_unique<PreferencesServices>(services);
}

QWidget *CaptureWindowContents::settingsContent(const QString &tab) {
    if (!m_preferences) return PlaceholderWindowContents::settingsContent(tab);
    return new SettingsView(*m_preferences, settingsTabFromRequest(tab).value_or(SettingsTab::general));
}

void CaptureWindowContents::selectSettingsTab(QWidget *content, const QString &tab) {
    if (auto *view = qobject_cast<SettingsView *>(content)) {
        view->selectTab(tab);
    } else {
        PlaceholderWindowContents::selectSettingsTab(content, tab);
    }
}

void CaptureWindowContents::setOnboardingServices(const OnboardingServices &services) {
    m_onboarding = std::make_unique<OnboardingServices>(services);
}

QWidget *CaptureWindowContents::onboardingContent(std::function<void()> onDone) {
    if (!m_onboarding) return PlaceholderWindowContents::onboardingContent(std::move(onDone));
    return new OnboardingView(*m_onboarding, std::move(onDone));
}

QWidget *CaptureWindowContents::aboutContent() {
    if (!makeAboutServices) return PlaceholderWindowContents::aboutContent();
    return new AboutView(makeAboutServices());
}
