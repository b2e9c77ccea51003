#include "app/CaptureWindowContents.h"

#include "app/SignInHandoff.h"
#include "app/TrimWindowContent.h"
#include "capture/QuickAccessOverlayView.h"
#include "cloud/UploadHUD.h"
#include "core/AppEvents.h"
#include "core/Brand.h"
#include "core/SettingsModel.h"
#include "support/AppLog.h"
#include "vault-window/CaptureHistoryView.h"
#include "vault-window/VaultFirstScreenProbe.h"
#include "vault-window/VaultToolbar.h"
#include "vault-window/VaultToolbarTexts.h"
#include "vault-window/VaultWindowLayout.h"
#include "windows/preferences/SettingsView.h"

namespace {

// A window asked for before its module was handed in: nothing to show.
QWidget *missingContent(const char *what) {
    logg(LogArea::app, QStringLiteral("window content unavailable — %1").arg(QLatin1String(what)));
    return new QWidget;
}

}  // namespace

QWidget *CaptureWindowContents::quickAccessCardContent(std::function<void()> onAnnotate) {
    // The window's annotate action reads the card's item itself.
    return new QuickAccessOverlayView(m_quickAccess, m_settings, m_events,
                                      [onAnnotate](const QImage &, bool) { onAnnotate(); });
}

QWidget *CaptureWindowContents::trimContent(const PendingRecording &recording) {
    if (!trimRecorder) return missingContent("trim");
    return trimWindowContent(recording, *trimRecorder, trimNotifier, m_events);
}

QWidget *CaptureWindowContents::uploadCardContent() {
    if (!uploads) return missingContent("upload progress");
    auto *hud = new UploadHUD(*uploads, Brand::accent(), QColor::fromRgbF(0.2f, 0.72f, 0.4f),
                              QColor::fromRgbF(0.94f, 0.31f, 0.28f));
    hud->onPause = pauseVideoUpload;
    return hud;
}

QWidget *CaptureWindowContents::editorContent() {
    return makeEditor ? makeEditor() : missingContent("editor");
}

QWidget *CaptureWindowContents::recorderPanelContent() {
    return makeRecorderPanel ? makeRecorderPanel() : missingContent("recorder panel");
}

QWidget *CaptureWindowContents::captureVaultPlaceholder(int height) {
    // The first screen's thumbnails decode on the store's workers while the
    // window maps and its content is built.
    if (CaptureHistoryManager *history = m_vault.history ? m_vault.history() : nullptr) {
        history->whenLoaded(history, [this, history, height] {
            CaptureHistoryView::prefetchFirstScreen(*history, m_settings.store(), height);
        });
    }
    return VaultWindowLayout::placeholder();
}

void CaptureWindowContents::whenCaptureVaultReady(QObject *context, std::function<void()> then) {
    CaptureHistoryManager *history = m_vault.history ? m_vault.history() : nullptr;
    if (!history) {
        then();
        return;
    }
    history->whenLoaded(context, std::move(then));
}

QWidget *CaptureWindowContents::captureVaultContent(const QElapsedTimer &requested) {
    CaptureHistoryManager *history = m_vault.history ? m_vault.history() : nullptr;
    if (!history) return missingContent("capture vault");
    SettingsModel &settings = m_settings;
    // The shell's services go to the window whole; what only the settings
    // know is added here.
    CaptureHistoryView::Services services{*history, settings.store(), m_vault};
    services.apiKey = [&settings] { return settings.licenseKey(); };
    services.soundsEnabled = [&settings] { return settings.notificationSoundsEnabled(); };
    services.openSettings = [this](const QString &tab) { Q_EMIT m_events.openSettingsWindow(tab); };
    services.serviceHost = [&settings] {
        return VaultToolbarTexts::serviceHost(
            settings.store().value(QLatin1String(SignInHandoff::kServiceBaseURLKey)).toString());
    };
    const qint64 buildStarted = requested.nsecsElapsed();
    auto *view = new CaptureHistoryView(std::move(services));
    // Where the opening's time goes: waiting to be built, and the build.
    logg(LogArea::history, QStringLiteral("vault window content built — from %1ms to %2ms after the request")
                               .arg(double(buildStarted) / 1e6, 0, 'f', 0)
                               .arg(double(requested.nsecsElapsed()) / 1e6, 0, 'f', 0));
    // How long it took from the user's request until the first screen of
    // captures showed with their pictures: the figure the vault window's
    // opening is judged by.
    // The first paint's time says how much of it was the wait for pictures.
    new VaultFirstScreenProbe(*view, *history, requested, [](const VaultFirstScreenProbe::Times &times) {
        logg(LogArea::history, QStringLiteral("vault window first screen painted — %1ms (first paint at %2ms)")
                                   .arg(times.firstScreen, 0, 'f', 0)
                                   .arg(times.firstPaint, 0, 'f', 0));
    });
    return view;
}

void CaptureWindowContents::setShellMenu(QWidget *vaultContent, QMenu *menu) {
    if (auto *view = qobject_cast<CaptureHistoryView *>(vaultContent)) view->toolbar()->setShellMenu(menu);
}

void CaptureWindowContents::setPreferencesServices(const PreferencesServices &services) {
    m_preferences = std::make_unique<PreferencesServices>(services);
}

QWidget *CaptureWindowContents::settingsContent(const QString &tab) {
    if (!m_preferences) return missingContent("preferences");
    return new SettingsView(*m_preferences, settingsTabFromRequest(tab).value_or(SettingsTab::general));
}

void CaptureWindowContents::selectSettingsTab(QWidget *content, const QString &tab) {
    if (auto *view = qobject_cast<SettingsView *>(content)) view->selectTab(tab);
}

void CaptureWindowContents::setOnboardingServices(const OnboardingServices &services) {
    m_onboarding = std::make_unique<OnboardingServices>(services);
}

QWidget *CaptureWindowContents::onboardingContent(std::function<void()> onDone) {
    if (!m_onboarding) return missingContent("first-run guide");
    return new OnboardingView(*m_onboarding, std::move(onDone));
}

QWidget *CaptureWindowContents::aboutContent() {
    if (!makeAboutServices) return missingContent("about");
    return new AboutView(makeAboutServices());
}
