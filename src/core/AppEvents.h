#pragma once

#include <QObject>
#include <QString>

// The application's own notifications: any part of the application emits one
// of these signals, and the application delegate acts on it on the main
// thread. The names are kept as constants for log lines.
class AppEvents : public QObject {
    Q_OBJECT
public:
    static constexpr const char *openAboutWindowName = "com.quibra.openAboutWindow";
    static constexpr const char *openEditorWindowName = "com.quibra.openEditorWindow";
    static constexpr const char *openRecorderWindowName = "com.quibra.openRecorderWindow";
    static constexpr const char *openSettingsWindowName = "com.quibra.openSettingsWindow";
    static constexpr const char *triggerAreaSnipName = "com.quibra.triggerAreaSnip";
    static constexpr const char *openOnboardingWindowName = "com.quibra.openOnboardingWindow";
    static constexpr const char *hotkeysDidChangeName = "com.quibra.hotkeysDidChange";

    // The one instance, created on first use on the main thread.
    static AppEvents &shared();

Q_SIGNALS:
    void openAboutWindow();
    void openEditorWindow();
    void openRecorderWindow();
    // `tab` names the preferences tab to show ("general", "capture",
    // "recording", "account"); empty shows the first.
    void openSettingsWindow(const QString &tab);
    void triggerAreaSnip();
    void openOnboardingWindow();
    void hotkeysDidChange();
    // The trim editor replaced the video at `path` with a shorter cut: what
    // was known about the old file's bytes (an upload's resume point) is void.
    void videoFileReplaced(const QString &path);
};
