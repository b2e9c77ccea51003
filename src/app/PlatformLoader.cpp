#include "app/PlatformLoader.h"

#include "core/SystemPermissionProbe.h"
#include "platform/dbus/DBusStatusNotifierIcon.h"
#include "platform/ClickSource.h"
#include "platform/x11/X11ClickMonitor.h"
#include "platform/x11/X11DesktopWindowList.h"
#include "platform/x11/X11DisplayAccessProbe.h"
#include "platform/x11/X11WindowSystem.h"
#include "support/AppLog.h"
#include "platform/x11/DesktopTrayHostWatcher.h"
#include "platform/x11/X11DesktopNotices.h"
#include "platform/dbus/FreedesktopNotificationBackend.h"
#include "platform/dbus/UnavailableNotificationBackend.h"
#include "platform/desktop/DndBackendChooser.h"
#include "platform/desktop/GnomeCustomKeybindings.h"
#include "platform/desktop/UnavailableDndBackend.h"
#include "platform/secrets/KeychainSecretBackend.h"
#include "platform/secrets/UnavailableSecretBackend.h"
#include "platform/x11/EwmhActiveWindowSource.h"
#include "platform/UnavailableActiveWindowSource.h"
#include "platform/UnavailableClickSource.h"
#include "platform/UnavailableHotKeyBackend.h"
#include "platform/portal/PortalDisplayAccessProbe.h"
#include "platform/PendingHotKeyBackend.h"
#include "platform/portal/PortalGlobalShortcuts.h"
#include "platform/portal/PortalScreenGrabber.h"
#include "platform/portal/PortalScrollInput.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11ScrollInput.h"
#include "platform/x11/X11WheelWatch.h"
#include "platform/x11/X11TopLevelWindows.h"
#include "platform/x11/XcbHotKeyBackend.h"

#include "support/AppPaths.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

namespace {

// A portal's restore token in our settings file, read and kept.
std::function<QString()> tokenReader(const QString &key) {
    return [key] { return QSettings(AppPaths::settingsFile(), QSettings::IniFormat).value(key).toString(); };
}

std::function<void(const QString &)> tokenKeeper(const QString &key) {
    return [key](const QString &token) {
        QSettings settings(AppPaths::settingsFile(), QSettings::IniFormat);
        settings.setValue(key, token);
        settings.sync();
    };
}

// Screen casts of a Wayland session, with the portal's restore token kept in
// our settings file: the user picks the monitor to share once, later casts
// bring the token and start without asking. One token a kind: a window's
// grant does not answer for a monitor's.
PortalScreenGrabber::ScreenCasts castsRememberedInSettings() {
    PortalScreenGrabber::ScreenCasts casts;
    casts.enabled = true;
    casts.token = tokenReader(QStringLiteral("screenCastRestoreToken"));
    casts.keepToken = tokenKeeper(QStringLiteral("screenCastRestoreToken"));
    casts.windowToken = tokenReader(QStringLiteral("windowCastRestoreToken"));
    casts.keepWindowToken = tokenKeeper(QStringLiteral("windowCastRestoreToken"));
    return casts;
}

// A grabber for a worker thread: stills and the monitor layout as
// `layoutOptions` say, area streams through the portal's screen casts.
std::unique_ptr<ScreenGrabber> portalStreamGrabber(const X11ScreenGrabber::Options &layoutOptions,
                                                   const PlatformLoader::GrabRefusalHandler &refused) {
    PortalScreenGrabber::Options options;
    options.refused = refused;
    options.layout = std::make_shared<X11ScreenGrabber>(layoutOptions);
    options.ratio = layoutOptions.ratio;
    options.casts = castsRememberedInSettings();
    return std::make_unique<PortalScreenGrabber>(std::move(options));
}

}  // namespace

PlatformLoader::PlatformLoader() : m_spec(qEnvironmentVariable("QUIBRA_BACKENDS")) {}

PlatformLoader::PlatformLoader(const QString &spec) : m_spec(spec) {}

QString PlatformLoader::unavailableReason() {
    return QStringLiteral("turned off by QUIBRA_BACKENDS");
}

QString PlatformLoader::choice(const QString &capability) const {
    QString chosen = QStringLiteral("auto");
    for (const QString &entry : m_spec.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString item = entry.trimmed();
        if (!item.contains(QLatin1Char('='))) {
            chosen = item;  // one value for every capability
            continue;
        }
        if (item.section(QLatin1Char('='), 0, 0).trimmed() == capability) {
            chosen = item.section(QLatin1Char('='), 1).trimmed();
        }
    }
    return chosen.isEmpty() ? QStringLiteral("auto") : chosen;
}

std::unique_ptr<NotificationBackend> PlatformLoader::notifications() const {
    if (choice(QStringLiteral("notifications")) == QLatin1String("null")) {
        return std::make_unique<UnavailableNotificationBackend>(unavailableReason());
    }
    return std::make_unique<FreedesktopNotificationBackend>();
}

std::unique_ptr<SecretBackend> PlatformLoader::secrets() const {
    if (choice(QStringLiteral("secrets")) == QLatin1String("null")) {
        return std::make_unique<UnavailableSecretBackend>(unavailableReason());
    }
    return std::make_unique<KeychainSecretBackend>();
}

std::unique_ptr<DndBackend> PlatformLoader::dnd() const {
    const QString chosen = choice(QStringLiteral("dnd"));
    if (chosen == QLatin1String("null")) return std::make_unique<UnavailableDndBackend>(unavailableReason());
    if (chosen != QLatin1String("auto")) return DndBackendChooser::make(chosen);
    return DndBackendChooser::makeForThisDesktop();
}

std::shared_ptr<HotKeyBackend> PlatformLoader::hotKeys() const {
    const QString chosen = choice(QStringLiteral("hotkeys"));
    if (chosen == QLatin1String("null")) {
        return std::make_shared<UnavailableHotKeyBackend>(unavailableReason());
    }
    // Under Wayland X11 grabs hear only keys typed into X clients: the
    // portal binds desktop-wide shortcuts where it offers them. Elsewhere
    // the shortcut editor tells how to bind `quibra --action` instead.
    if (chosen == QLatin1String("portal")) return std::make_shared<PortalGlobalShortcuts>();
    if (chosen == QLatin1String("auto") &&
        SystemPermissionProbe::isWaylandSession(SystemPermissionProbe::Environment::current())) {
        // The portal is asked without waiting (it may hang): the keys are
        // held until it answers, or until its deadline says it offers none.
        auto pending = std::make_shared<PendingHotKeyBackend>();
        PortalGlobalShortcuts::askOffered(
            PortalEndpoint{}, kHotKeyPortalDeadlineMs,
            [weak = std::weak_ptr<PendingHotKeyBackend>(pending)](bool offered) {
                const auto backend = weak.lock();
                if (!backend) return;
                logg(LogArea::app, offered ? QStringLiteral("global shortcuts through the desktop portal")
                                           : QStringLiteral("global shortcuts through X11 grabs — the desktop "
                                                            "portal offers no GlobalShortcuts"));
                if (offered) {
                    backend->choose(std::make_shared<PortalGlobalShortcuts>());
                    return;
                }
                // The held grabs go to the X11 backend once its connection is
                // open, so they don't wait for it on the main thread.
                auto x11 = std::make_shared<XcbHotKeyBackend>();
                x11->whenReady([weak, x11] {
                    if (const auto pending = weak.lock()) pending->choose(x11);
                });
            });
        return pending;
    }
    return std::make_shared<XcbHotKeyBackend>();
}

std::shared_ptr<DesktopShortcuts> PlatformLoader::desktopShortcuts(const HotKeyBackend &hotKeys) const {
    if (const auto *pending = dynamic_cast<const PendingHotKeyBackend *>(&hotKeys))
        return pending->backend() ? desktopShortcuts(*pending->backend()) : nullptr;
    if (dynamic_cast<const PortalGlobalShortcuts *>(&hotKeys)) return nullptr;
    if (!SystemPermissionProbe::isWaylandSession(SystemPermissionProbe::Environment::current())) return nullptr;
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    if (desktops.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive)) {
        auto gnome = std::make_shared<GnomeCustomKeybindings>(program);
        if (gnome->available()) return gnome;
    }
    return std::make_shared<ManualDesktopShortcuts>(program);
}

bool PlatformLoader::screenThroughPortal() const {
    const QString chosen = choice(QStringLiteral("screen"));
    if (chosen == QLatin1String("portal")) return true;
    if (chosen == QLatin1String("x11")) return false;
    return SystemPermissionProbe::isWaylandSession(SystemPermissionProbe::Environment::current());
}

std::shared_ptr<PermissionProbe> PlatformLoader::permissionProbe() const {
    auto x11 = std::make_shared<X11DisplayAccessProbe>();
    // A Wayland session is asked through the portal unless X11 is forced.
    std::shared_ptr<DisplayAccessProbe> wayland = x11;
    if (choice(QStringLiteral("screen")) != QLatin1String("x11"))
        wayland = std::make_shared<PortalDisplayAccessProbe>();
    return std::make_shared<SystemPermissionProbe>(std::move(x11), SystemPermissionProbe::Environment::current(),
                                                   std::move(wayland));
}

PlatformLoader::ScreenAccess PlatformLoader::screenAccess(GrabRefusalHandler refused) const {
    if (!screenThroughPortal()) {
        auto grabber = std::make_unique<X11ScreenGrabber>();
        auto windows = std::make_unique<X11TopLevelWindows>(grabber->displayOpening());
        return {std::move(grabber), std::move(windows)};
    }
    // Our windows and the monitor layout stay on Xwayland; pixels come from
    // the portal.
    auto layout = std::make_shared<X11ScreenGrabber>();
    auto windows = std::make_unique<X11TopLevelWindows>(layout->displayOpening());
    PortalScreenGrabber::Options options;
    options.layout = layout;
    options.ratio = X11ScreenGrabber::qtScreenRatios();
    options.refused = std::move(refused);
    return {std::make_unique<PortalScreenGrabber>(std::move(options)), std::move(windows)};
}

std::unique_ptr<ScrollInput> PlatformLoader::scrollInput() const {
    // Under Wayland posted X input reaches only X clients: the pointer and
    // the wheel go through the portal's remote desktop sessions, our shield
    // and the Esc key stay on the X server our windows live on.
    if (!screenThroughPortal()) return std::make_unique<X11ScrollInput>();
    // Kept for portals that remember remote desktop sessions (newer than
    // Debian 12's, which asks every time).
    PortalScrollInput::Options options;
    options.token = tokenReader(QStringLiteral("remoteDesktopRestoreToken"));
    options.keepToken = tokenKeeper(QStringLiteral("remoteDesktopRestoreToken"));
    return std::make_unique<PortalScrollInput>(std::move(options), std::make_unique<X11ScrollInput>());
}

std::unique_ptr<WheelWatch> PlatformLoader::wheelWatch() const {
    if (screenThroughPortal()) return nullptr;
    // Its connection opens off the main thread; a display without XInput 2
    // is logged at the first watch.
    return std::make_unique<X11WheelWatch>();
}

std::unique_ptr<ActiveWindowSource> PlatformLoader::activeWindows() const {
    if (choice(QStringLiteral("activewindow")) == QLatin1String("null")) {
        return std::make_unique<UnavailableActiveWindowSource>(unavailableReason());
    }
    // Under Wayland an X connection sees only other X clients: their windows
    // would name the wrong application.
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return std::make_unique<UnavailableActiveWindowSource>(QStringLiteral("Wayland session"));
    }
    return std::make_unique<EwmhActiveWindowSource>();
}

std::unique_ptr<DesktopNotices> PlatformLoader::desktopNotices() const {
    // Under Wayland the desktop's popups are no X windows.
    if (SystemPermissionProbe::isWaylandSession(SystemPermissionProbe::Environment::current()))
        return std::make_unique<UnseenDesktopNotices>();
    return std::make_unique<X11DesktopNotices>();
}

std::unique_ptr<TrayHostWatcher> PlatformLoader::trayHosts() const {
    return std::make_unique<DesktopTrayHostWatcher>();
}

std::unique_ptr<StatusNotifierIcon> PlatformLoader::statusNotifierIcon() const {
    return std::make_unique<DBusStatusNotifierIcon>();
}

std::unique_ptr<WindowSystem> PlatformLoader::windowSystem() const {
    return std::make_unique<X11WindowSystem>();
}

PlatformLoader::GrabberFactory PlatformLoader::scrollFrameGrabbers(GrabRefusalHandler refused) const {
    X11ScreenGrabber::Options options;
    options.ratio = [](const MonitorInfo &) { return 1.0; };
    // Under Wayland X11 grabs see only X clients: frames come from a cast.
    if (screenThroughPortal()) return [options, refused] { return portalStreamGrabber(options, refused); };
    return [options]() -> std::unique_ptr<ScreenGrabber> { return std::make_unique<X11ScreenGrabber>(options); };
}

PlatformLoader::GrabberFactory PlatformLoader::recordingGrabbers(GrabRefusalHandler refused) const {
    X11ScreenGrabber::Options options;
    options.ratio = X11ScreenGrabber::qtScreenRatios();
    if (screenThroughPortal()) return [options, refused] { return portalStreamGrabber(options, refused); };
    return [options]() -> std::unique_ptr<ScreenGrabber> { return std::make_unique<X11ScreenGrabber>(options); };
}

std::chrono::milliseconds PlatformLoader::streamChooserWait() const {
    if (!screenThroughPortal()) return std::chrono::milliseconds(0);
    const PortalScreenGrabber::ScreenCasts casts;
    // The steps before Start, Start itself, then the first frame.
    return std::chrono::milliseconds(casts.startTimeoutMs + casts.firstFrameTimeoutMs + 10000);
}

std::chrono::milliseconds PlatformLoader::scrollFrameLag() const {
    // A cast's frame of a scrolled page was seen arrive 470 ms after the page
    // moved on a loaded machine; the wait allows three times that.
    return std::chrono::milliseconds(screenThroughPortal() ? 1500 : 0);
}

std::unique_ptr<ClickSource> PlatformLoader::clicks() const {
    // Under Wayland an X connection sees only the presses on X clients'
    // windows: animating those alone would look like lost clicks.
    if (SystemPermissionProbe::isWaylandSession(SystemPermissionProbe::Environment::current())) {
        logg(LogArea::recorder, QStringLiteral("click animations unavailable — Wayland session"));
        return std::make_unique<UnavailableClickSource>();
    }
    // Its connection opens off the main thread; a display without XInput 2
    // is logged at the first take that asks for clicks.
    return std::make_unique<X11ClickMonitor>();
}

std::unique_ptr<DesktopWindowList> PlatformLoader::desktopWindows() const {
    return std::make_unique<X11DesktopWindowList>();
}
