#pragma once

#include <QString>

#include <memory>

class ActiveWindowSource;
class DndBackend;
class HotKeyBackend;
class NotificationBackend;
class PermissionProbe;
class ScreenGrabber;
class ScrollInput;
class SecretBackend;
class TopLevelWindows;
class TrayHostWatcher;

// Picks the platform backend of each capability, in one place. By default the
// backend of this session; QUIBRA_BACKENDS forces choices, for tests and for
// trying the app without a desktop service:
//
//   QUIBRA_BACKENDS=null                      every capability unavailable
//   QUIBRA_BACKENDS=hotkeys=null,dnd=GNOME    per capability
//
// Capabilities: notifications, secrets, dnd, hotkeys, activewindow. "null" gives a backend
// that fails every call with the reason "turned off by QUIBRA_BACKENDS"; for
// dnd any other value names the desktop whose switch to use.
class PlatformLoader {
public:
    // Reads the choices from the environment.
    PlatformLoader();
    // The choices of `spec` (the variable's syntax), for tests.
    explicit PlatformLoader(const QString &spec);

    std::unique_ptr<NotificationBackend> notifications() const;
    std::unique_ptr<SecretBackend> secrets() const;
    std::unique_ptr<DndBackend> dnd() const;
    std::shared_ptr<HotKeyBackend> hotKeys() const;
    std::shared_ptr<PermissionProbe> permissionProbe() const;
    // The screen's pictures and its windows, over one display connection.
    struct ScreenAccess {
        std::unique_ptr<ScreenGrabber> grabber;
        std::unique_ptr<TopLevelWindows> windows;
    };
    ScreenAccess screenAccess() const;
    // The pointer, wheel and Esc key that automatic Scroll Snips drive.
    std::unique_ptr<ScrollInput> scrollInput() const;
    // The active window, for capture titles: none under Wayland.
    std::unique_ptr<ActiveWindowSource> activeWindows() const;
    // Trays that come and go (XEmbed and StatusNotifierItem).
    std::unique_ptr<TrayHostWatcher> trayHosts() const;

    // The choice for a capability: "auto", "null" or a named backend.
    QString choice(const QString &capability) const;
    static QString unavailableReason();

private:
    QString m_spec;
};
