#include "app/CaptureWindowContents.h"

#include "capture/QuickAccessOverlayView.h"
#include "windows/preferences/SettingsView.h"

QWidget *CaptureWindowContents::quickAccessCardContent(std::function<void()> onAnnotate) {
    // The window's annotate action reads the card's item itself.
    return new QuickAccessOverlayView(m_quickAccess, m_settings, m_events,
                                      [onAnnotate](const QImage &, bool) { onAnnotate(); });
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
