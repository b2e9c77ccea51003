#include "app/CaptureWindowContents.h"

#include "app/SignInHandoff.h"
#include "capture/QuickAccessOverlayView.h"
#include "core/SettingsModel.h"
#include "vault-window/CaptureHistoryView.h"
#include "vault-window/VaultToolbarTexts.h"

QWidget *CaptureWindowContents::quickAccessCardContent(std::function<void()> onAnnotate) {
    // The window's annotate action reads the card's item itself.
    return new QuickAccessOverlayView(m_quickAccess, m_settings, m_events,
                                      [onAnnotate](const QImage &, bool) { onAnnotate(); });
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
    services.serviceHost = [&settings] {
        return VaultToolbarTexts::serviceHost(
            settings.store().value(QLatin1String(SignInHandoff::kServiceBaseURLKey)).toString());
    };
    return new CaptureHistoryView(std::move(services));
}
