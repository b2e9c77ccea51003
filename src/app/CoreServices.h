#pragma once

#include <memory>

class CaptureSource;
class CaptureSourceService;
class ClipboardWriter;
class DNDManager;
class DesktopShortcuts;
class GlobalHotKeyManager;
class NotificationManager;
class PendingSignIn;
class PermissionsManager;
class PermissionsManagerSource;
class PendingHotKeyBackend;
class PlatformLoader;
class SecretBackend;
class SecretStore;
class SettingsModel;
class SettingsModelVaultSettings;

// The services every subsystem leans on, made in dependency order and lent
// out as their types' shared instances: the log, notices, secrets,
// settings, Do Not Disturb (its start repairs a session a crash left on),
// permissions, hot keys, a pending sign-in, the capture source and the
// clipboard. Members are declared bottom-up, so they go in reverse order.
struct CoreServices {
    explicit CoreServices(const PlatformLoader &loader);
    ~CoreServices();
    CoreServices(const CoreServices &) = delete;
    CoreServices &operator=(const CoreServices &) = delete;

    std::unique_ptr<NotificationManager> notifications;
    std::unique_ptr<SecretBackend> secretBackend;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<SettingsModel> settings;
    std::unique_ptr<DNDManager> dnd;
    std::unique_ptr<PermissionsManager> permissions;
    std::unique_ptr<PermissionsManagerSource> permissionsSource;
    std::unique_ptr<GlobalHotKeyManager> hotKeys;
    // The desktop's own shortcuts, where ours cannot reach every window.
    // Known once the hot keys' backend is (see hotKeyChoice).
    std::shared_ptr<DesktopShortcuts> desktopShortcuts;
    // The hot keys' backend while it waits for the desktop's answer; null
    // where it was chosen at once.
    std::shared_ptr<PendingHotKeyBackend> hotKeyChoice;
    std::unique_ptr<PendingSignIn> pendingSignIn;
    std::unique_ptr<SettingsModelVaultSettings> vaultSettings;
    std::unique_ptr<CaptureSource> captureSource;
    // The capture commands' view of the capture source.
    std::unique_ptr<CaptureSourceService> captureSourceService;
    std::unique_ptr<ClipboardWriter> clipboard;
};
