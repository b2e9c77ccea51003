#pragma once

#include <QString>

#include <chrono>

#include <functional>
#include <memory>

class ActiveWindowSource;
class ClickSource;
class DesktopNotices;
class DesktopWindowList;
class DesktopShortcuts;
class DndBackend;
class HotKeyBackend;
class NotificationBackend;
class PermissionProbe;
class ScreenGrabber;
class ScrollInput;
class WheelWatch;
struct GrabError;
class SecretBackend;
class StatusNotifierIcon;
class TopLevelWindows;
class TrayHostWatcher;
class WindowSystem;

// Picks the platform backend of each capability, in one place. By default the
// backend of this session; QUIBRA_BACKENDS forces choices, for tests and for
// trying the app without a desktop service:
//
//   QUIBRA_BACKENDS=null                      every capability unavailable
//   QUIBRA_BACKENDS=hotkeys=null,dnd=GNOME    per capability
//
//   QUIBRA_BACKENDS=screen=portal             the screen through the desktop portal
//
// Capabilities: notifications, secrets, dnd, hotkeys, activewindow, screen. "null" gives a backend
// that fails every call with the reason "turned off by QUIBRA_BACKENDS"; for
// dnd any other value names the desktop whose switch to use; screen is
// "x11" or "portal" (by default the portal in a Wayland session, where X11
// grabs see only X clients); hotkeys is "x11" or "portal" (by default the
// portal's GlobalShortcuts in a Wayland session whose portal offers them).
class PlatformLoader {
public:
    // Reads the choices from the environment.
    PlatformLoader();
    // The choices of `spec` (the variable's syntax), for tests.
    explicit PlatformLoader(const QString &spec);

    std::unique_ptr<NotificationBackend> notifications() const;
    std::unique_ptr<SecretBackend> secrets() const;
    std::unique_ptr<DndBackend> dnd() const;
    // In a Wayland session the backend is chosen when the desktop portal
    // answers whether it binds shortcuts (a PendingHotKeyBackend until then;
    // X11 grabs when it gives no answer within kHotKeyPortalDeadlineMs).
    std::shared_ptr<HotKeyBackend> hotKeys() const;
    static constexpr int kHotKeyPortalDeadlineMs = 2000;
    // Where `hotKeys` reach only part of the desktop (X11 grabs in a Wayland
    // session): the desktop's own shortcuts, in which the user binds
    // `quibra --action`. Null where the app's own shortcuts work everywhere.
    std::shared_ptr<DesktopShortcuts> desktopShortcuts(const HotKeyBackend &hotKeys) const;
    std::shared_ptr<PermissionProbe> permissionProbe() const;
    // The screen's pictures and its windows, over one display connection.
    struct ScreenAccess {
        std::unique_ptr<ScreenGrabber> grabber;
        std::unique_ptr<TopLevelWindows> windows;
    };
    // `refused` hears of a grab the desktop refused (on any thread), so the
    // user can be told; X11 grabs are never refused that way.
    using GrabRefusalHandler = std::function<void(const GrabError &)>;
    ScreenAccess screenAccess(GrabRefusalHandler refused = {}) const;
    // Whether the screen's pixels come through the desktop portal.
    bool screenThroughPortal() const;
    // The pointer, wheel and Esc key that automatic Scroll Snips drive: XTEST,
    // or where the screen comes through the portal its remote desktop.
    std::unique_ptr<ScrollInput> scrollInput() const;
    // The wheel's clicks for manual Scroll Snips (XInput2 raw events); none
    // where X does not see the user's input (the portal's screen).
    std::unique_ptr<WheelWatch> wheelWatch() const;
    // The active window, for capture titles: none under Wayland.
    std::unique_ptr<ActiveWindowSource> activeWindows() const;
    // Where the desktop's notices are on screen: none known under Wayland.
    std::unique_ptr<DesktopNotices> desktopNotices() const;
    // Trays that come and go (XEmbed and StatusNotifierItem).
    std::unique_ptr<TrayHostWatcher> trayHosts() const;
    // Our own icon for a StatusNotifierItem host that starts after launch.
    std::unique_ptr<StatusNotifierIcon> statusNotifierIcon() const;
    // What our windows ask of the window manager (all desktops, activation).
    std::unique_ptr<WindowSystem> windowSystem() const;
    // Makes a grabber of its own for a worker thread: Scroll Snip frames in
    // device pixels (ratio 1), recordings at the ratios Qt's screens have now
    // (read here, on the main thread). Where the screen comes through the
    // portal, their streams are the portal's screen casts.
    using GrabberFactory = std::function<std::unique_ptr<ScreenGrabber>()>;
    // `refused` hears of a screen cast the desktop refused (see screenAccess).
    GrabberFactory scrollFrameGrabbers(GrabRefusalHandler refused = {}) const;
    GrabberFactory recordingGrabbers(GrabRefusalHandler refused = {}) const;
    // How long opening a stream and its first frame may take where the
    // desktop first asks the user which monitor to share: as long as the
    // portal's cast waits for that answer; zero where nobody is asked.
    std::chrono::milliseconds streamChooserWait() const;
    // How late a Scroll Snip frame may show the screen (see
    // ScrollFrameGrabber::frameLag()).
    std::chrono::milliseconds scrollFrameLag() const;
    // Left-button presses anywhere, for click animations in recordings.
    std::unique_ptr<ClickSource> clicks() const;
    // Monitors and application windows, for the recorder's pickers.
    std::unique_ptr<DesktopWindowList> desktopWindows() const;

    // The choice for a capability: "auto", "null" or a named backend.
    QString choice(const QString &capability) const;
    static QString unavailableReason();

private:
    QString m_spec;
};
