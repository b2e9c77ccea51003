#pragma once

#include "capture/vault/CaptureHistoryRelocation.h"
#include "windows/preferences/AccountPages.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AppEvents;
class CaptureHistoryManager;
class DNDManager;
class DesktopShortcuts;
class GlobalHotKeyManager;
class PendingSignIn;
class PermissionsManager;
class QWidget;
class SettingsModel;

// What the preferences window works with, handed in by the shell. Every
// service but the settings may be missing (a test, or a service that has not
// started yet): the controls that need it then do nothing. Each hook has a
// default that uses the desktop (see PreferencesServices::withDefaults()).
struct PreferencesServices {
    using RelocateMode = CaptureHistoryRelocation::Mode;

    PreferencesServices(SettingsModel &settings, AppEvents &events) : settings(settings), events(events) {}

    SettingsModel &settings;
    AppEvents &events;
    PermissionsManager *permissions = nullptr;
    DNDManager *dnd = nullptr;
    GlobalHotKeyManager *hotKeys = nullptr;
    // Where the app's shortcuts cannot reach every window: the desktop's own
    // shortcuts, which the shortcut editor offers to fill or explains.
    std::shared_ptr<DesktopShortcuts> desktopShortcuts;
    PendingSignIn *pendingSignIn = nullptr;
    // The Capture Vault store, once it has opened.
    std::function<CaptureHistoryManager *()> vault;
    AccountPages accountPages;
    // Why titles come from text matching, or nothing when the on-device
    // model names captures.
    std::function<std::optional<QString>()> namingUnavailableReason;

    // Opens a web page in the browser.
    std::function<void(const QUrl &)> openUrl;
    // Shows a folder in the file manager.
    std::function<void(const QString &folder)> showInFolder;
    // Lets the user pick a folder without blocking; `done` gets the folder,
    // or nothing when the user cancelled.
    std::function<void(QWidget *parent, const QString &start, std::function<void(std::optional<QString>)> done)>
        chooseFolder;
    // Asks what to do with `count` captures living in the old folder;
    // `done` gets the answer, or nothing for Cancel.
    std::function<void(QWidget *parent, int count, std::function<void(std::optional<RelocateMode>)> done)>
        askRelocation;
    // A notice to the user (title, body), for outcomes that may arrive
    // after the window closed.
    std::function<void(const QString &title, const QString &body)> notify;

    // A copy with every missing hook set to the desktop's default.
    PreferencesServices withDefaults() const;
};
