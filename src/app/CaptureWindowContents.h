#pragma once

#include "app/PlaceholderWindowContents.h"
#include "windows/preferences/PreferencesServices.h"

#include <memory>

class AppEvents;
class QuickAccessOverlayManager;
class SettingsModel;

// The window contents of the modules that are part of the application: the
// quick-access card and the preferences window; the rest are still
// placeholders.
class CaptureWindowContents : public PlaceholderWindowContents {
public:
    CaptureWindowContents(QuickAccessOverlayManager &quickAccess, SettingsModel &settings, AppEvents &events)
        : m_quickAccess(quickAccess), m_settings(settings), m_events(events) {}

    QWidget *quickAccessCardContent(std::function<void()> onAnnotate) override;
    // The preferences window, once its services are set (a stand-in before).
    void setPreferencesServices(const PreferencesServices &services);
    QWidget *settingsContent(const QString &tab) override;
    void selectSettingsTab(QWidget *content, const QString &tab) override;

private:
    std::unique_ptr<PreferencesServices> m_preferences;
    QuickAccessOverlayManager &m_quickAccess;
    SettingsModel &m_settings;
    AppEvents &m_events;
};
