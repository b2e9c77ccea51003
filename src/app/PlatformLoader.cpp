#include "app/PlatformLoader.h"

#include "core/SystemPermissionProbe.h"
#include "platform/x11/DesktopTrayHostWatcher.h"
#include "platform/dbus/FreedesktopNotificationBackend.h"
#include "platform/dbus/UnavailableNotificationBackend.h"
#include "platform/desktop/DndBackendChooser.h"
#include "platform/desktop/UnavailableDndBackend.h"
#include "platform/secrets/KeychainSecretBackend.h"
#include "platform/secrets/UnavailableSecretBackend.h"
#include "platform/x11/EwmhActiveWindowSource.h"
#include "platform/x11/UnavailableActiveWindowSource.h"
#include "platform/x11/UnavailableHotKeyBackend.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11ScrollInput.h"
#include "platform/x11/X11TopLevelWindows.h"
#include "platform/x11/XcbHotKeyBackend.h"

#include <QStringList>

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
    if (choice(QStringLiteral("hotkeys")) == QLatin1String("null")) {
        return std::make_shared<UnavailableHotKeyBackend>(unavailableReason());
    }
    return std::make_shared<XcbHotKeyBackend>();
}

std::shared_ptr<PermissionProbe> PlatformLoader::permissionProbe() const {
    return std::make_shared<SystemPermissionProbe>();
}

PlatformLoader::ScreenAccess PlatformLoader::screenAccess() const {
    auto grabber = std::make_unique<X11ScreenGrabber>();
    auto windows = std::make_unique<X11TopLevelWindows>(grabber->display());
    return {std::move(grabber), std::move(windows)};
}

std::unique_ptr<ScrollInput> PlatformLoader::scrollInput() const {
    return std::make_unique<X11ScrollInput>();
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

std::unique_ptr<TrayHostWatcher> PlatformLoader::trayHosts() const {
    return std::make_unique<DesktopTrayHostWatcher>();
}
