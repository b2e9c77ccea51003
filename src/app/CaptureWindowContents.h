#pragma once

#include "app/PlaceholderWindowContents.h"

#include <functional>

class AppEvents;
class QuickAccessOverlayManager;
class SettingsModel;
class UploadCenter;
class UserNotifier;

// The window contents of the modules that are part of the application; the
// rest are still placeholders.
class CaptureWindowContents : public PlaceholderWindowContents {
public:
    CaptureWindowContents(QuickAccessOverlayManager &quickAccess, SettingsModel &settings, AppEvents &events)
        : m_quickAccess(quickAccess), m_settings(settings), m_events(events) {}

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

private:
    QuickAccessOverlayManager &m_quickAccess;
    SettingsModel &m_settings;
    AppEvents &m_events;
};
