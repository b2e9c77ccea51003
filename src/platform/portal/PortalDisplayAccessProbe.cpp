#include "platform/portal/PortalDisplayAccessProbe.h"

#include "platform/portal/PortalRemoteDesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

PortalDisplayAccessProbe::PortalDisplayAccessProbe(PortalEndpoint endpoint, int timeoutMs)
    : m_endpoint(std::move(endpoint)), m_timeoutMs(timeoutMs) {}

uint PortalDisplayAccessProbe::interfaceVersion(const PortalEndpoint &endpoint, const QString &interface,
                                                int timeoutMs) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        endpoint.service, endpoint.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({interface, QStringLiteral("version")});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) return 0;
    return reply.arguments().value(0).value<QDBusVariant>().variant().toUInt();
}

DisplayAccessProbe::Result PortalDisplayAccessProbe::screenReadable(const QByteArray &) {
    // Either is enough to show the screen: a desktop that offers only one
    // (screen casts without screenshots, say) tells which captures it
    // refuses when they are asked for.
    if (interfaceVersion(m_endpoint, QStringLiteral("org.freedesktop.portal.Screenshot"), m_timeoutMs) == 0 &&
        interfaceVersion(m_endpoint, QStringLiteral("org.freedesktop.portal.ScreenCast"), m_timeoutMs) == 0)
        return {false, QStringLiteral("no desktop portal with Screenshot or ScreenCast")};
    return {true, {}};
}

DisplayAccessProbe::Result PortalDisplayAccessProbe::inputInjection(const QByteArray &) {
    // The pointer through the portal's remote desktop sessions (GNOME, KDE);
    // the desktop still asks the user when a session starts.
    if (PortalRemoteDesktop::offeredDevices(m_endpoint, m_timeoutMs) & PortalRemoteDesktop::pointer) return {true, {}};
    return {false, QStringLiteral("Wayland session without the portal's remote desktop")};
}
