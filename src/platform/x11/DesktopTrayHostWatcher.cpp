/*
 * Answers whether the desktop has a tray to show an icon in, and passes on hints that the answer
 * may have changed. The constructor ties Qt's X11 signal and the session bus signals to the
 * inherited changed(), which carries no answer itself. Nothing is cached: hostPresent() asks the X
 * server and, if needed, the bus on each call, so a listener has to call it again after changed().
 * Both questions block the calling thread until they are answered.
 */
#include "platform/x11/DesktopTrayHostWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

xcb_connection_t *x11Connection() {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

DesktopTrayHostWatcher::DesktopTrayHostWatcher(QObject *parent) : TrayHostWatcher(parent) {
    // Qt's X11 layer follows the tray selection once something asks for the
    // tray window, and says so when a tray starts or quits.
    if (QObject *native = reinterpret_cast<QObject *>(QGuiApplication::platformNativeInterface())) {
        // Looked up at run time because the connection below is made by name. indexOfSignal()
        // wants the normalized signature, without a space before the asterisk.
        if (native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0) {
            connect(native, SIGNAL(systemTrayWindowChanged(QScreen *)), this, SIGNAL(changed()));
        }
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus m_watcher stays null and only the X11 signal can lead to changed().
    if (!bus.isConnected()) return;
    m_watcher = new QDBusServiceWatcher(
        kWatcherService, bus, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
        this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWatcher::changed);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &TrayHostWatcher::changed);
    // The watcher service can stay on the bus while its hosts come and go, so following its
    // registration alone would miss them.
    for (const char *name : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
        bus.connect(kWatcherService, kWatcherPath, kWatcherService, QString::fromLatin1(name), this, SIGNAL(changed()));
    }
}

bool DesktopTrayHostWatcher::hostPresent() const {
    return xembedTrayPresent() || statusNotifierHostPresent();
}

bool DesktopTrayHostWatcher::xembedTrayPresent() const {
    xcb_connection_t *connection = x11Connection();
    if (!connection) return false;
    // The tray of the default screen (Qt draws on the first one).
    const QByteArray name = QByteArrayLiteral("_NET_SYSTEM_TRAY_S0");
    // The atom is created if it does not exist yet, so a null reply means a failed request, not a
    // missing tray.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr);
    if (!atom) return false;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    // xcb replies are allocated with malloc and belong to the caller. Freeing a null owner further
    // down is harmless.
    std::free(atom);
    const bool present = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return present;
}

bool DesktopTrayHostWatcher::statusNotifierHostPresent() const {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Asked first because a call to an unowned name could make the bus start a service for it.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kWatcherService)) return false;
    QDBusInterface properties(kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), bus);
    // In milliseconds. A watcher that does not answer Get in time gives an invalid reply, which
    // counts as no host.
    properties.setTimeout(1000);
    const QDBusReply<QDBusVariant> reply =
        properties.call(QStringLiteral("Get"), kWatcherService, QStringLiteral("IsStatusNotifierHostRegistered"));
    return reply.isValid() && reply.value().variant().toBool();
}
