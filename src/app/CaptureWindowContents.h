#pragma once

#include "app/PlaceholderWindowContents.h"

#include <functional>

class AppEvents;
class QuickAccessOverlayManager;
class SettingsModel;

// The window contents of the modules that are part of the application: the
// quick-access card; the rest are still placeholders.
class CaptureWindowContents : public PlaceholderWindowContents {
public:
    CaptureWindowContents(QuickAccessOverlayManager &quickAccess, SettingsModel &settings, AppEvents &events)
        : m_quickAccess(quickAccess), m_settings(settings), m_events(events) {}

    QWidget *quickAccessCardContent(std::function<void()> onAnnotate) override;
    // The editor window's content; the placeholder until `makeEditor` is set.
    QWidget *editorContent() override;
    std::function<QWidget *()> makeEditor;

private:
    QuickAccessOverlayManager &m_quickAccess;
    SettingsModel &m_settings;
    AppEvents &m_events;
};
