#include "platform/portal/PortalRemoteDesktop.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUuid>

namespace {

const QString kRemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString kCastOnSession = QStringLiteral("org.freedesktop.portal.ScreenCast");

QVariant remoteValue(const QVariant &value) {
    return PortalScreenCast::plainValue(value);
}

uint remoteDesktopProperty(const PortalEndpoint &endpoint, const QString &name, int timeoutMs) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        endpoint.service, endpoint.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({kRemoteDesktop, name});
    const QDBusMessage reply = PortalRequest::bus().call(get, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) return 0;
    return remoteValue(reply.arguments().value(0)).toUInt();
}

}  // namespace

PortalRemoteDesktop::PortalRemoteDesktop(Options options) : m_options(std::move(options)) {}

PortalRemoteDesktop::~PortalRemoteDesktop() {
    close();
}

uint PortalRemoteDesktop::offeredDevices(const PortalEndpoint &endpoint, int timeoutMs) {
    return remoteDesktopProperty(endpoint, QStringLiteral("AvailableDeviceTypes"), timeoutMs);
}

uint PortalRemoteDesktop::version(const PortalEndpoint &endpoint, int timeoutMs) {
    return remoteDesktopProperty(endpoint, QStringLiteral("version"), timeoutMs);
}

std::optional<PortalRemoteDesktop::PointerTarget> PortalRemoteDesktop::pointerTarget(
    const QList<PortalScreenCast::Stream> &streams, const QPoint &desktop) {
    for (const PortalScreenCast::Stream &stream : streams) {
        if (stream.area.contains(desktop)) return PointerTarget{stream.node, QPointF(desktop - stream.area.topLeft())};
    }
    if (streams.size() == 1 && streams.constFirst().area.isEmpty() && desktop.x() >= 0 && desktop.y() >= 0)
        return PointerTarget{streams.constFirst().node, QPointF(desktop)};
    return std::nullopt;
}

bool PortalRemoteDesktop::step(const QString &interface, const QString &method, const QVariantList &args,
                               const QVariantMap &options, int timeoutMs, QVariantMap *results) {
    // As with screen casts, a step left unanswered is ended by closing the
    // session, which also takes the desktop's dialog down.
    const PortalRequest::Reply reply = PortalRequest::call(m_options.endpoint, interface, method, args, options,
                                                           timeoutMs, PortalRequest::OnTimeout::leaveOpen);
    // A portal without remote desktops is no portal for this purpose.
    const std::optional<GrabError::Service> service =
        interface == kCastOnSession ? std::optional(GrabError::Service::screenCasts) : std::nullopt;
    if (!PortalScreenCast::accepted(reply, method, &m_error, service)) return false;
    if (results) *results = reply.results;
    return true;
}

bool PortalRemoteDesktop::open() {
    close();
    m_error = {};
    m_streams.clear();
    // A session that did not start is closed at once: nothing may reach it,
    // and the desktop takes its dialog down.
    if (handshake()) return true;
    close();
    return false;
}

bool PortalRemoteDesktop::handshake() {
    QVariantMap results;
    const QString sessionToken = QStringLiteral("quibra_%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    // Closed at the end even when the portal opens it after we stopped waiting.
    m_session = PortalScreenCast::sessionPath(PortalRequest::bus(), sessionToken);
    if (!step(kRemoteDesktop, QStringLiteral("CreateSession"), {},
              {{QStringLiteral("session_handle_token"), sessionToken}}, m_options.timeoutMs, &results))
        return false;
    m_session = PortalScreenCast::sessionHandle(results);
    if (m_session.isEmpty()) {
        m_error = {GrabError::Code::failed, 0, QStringLiteral("the portal opened no remote desktop session")};
        return false;
    }
    const QVariant session = QVariant::fromValue(QDBusObjectPath(m_session));

    QVariantMap devices{{QStringLiteral("types"), uint(pointer)}};
    // Only portals that can remember remote desktop sessions take these;
    // earlier ones refuse a session that asks to persist.
    if (version(m_options.endpoint, m_options.timeoutMs) >= 2) {
        devices.insert(QStringLiteral("persist_mode"), 2u);
        if (!m_options.restoreToken.isEmpty()) devices.insert(QStringLiteral("restore_token"), m_options.restoreToken);
    }
    if (!step(kRemoteDesktop, QStringLiteral("SelectDevices"), {session}, devices, m_options.timeoutMs, nullptr))
        return false;
    // One monitor: absolute motion is told in its coordinates.
    const QVariantMap sources{{QStringLiteral("types"), uint(PortalScreenCast::Source::monitor)},
                              {QStringLiteral("multiple"), false}};
    if (!step(kCastOnSession, QStringLiteral("SelectSources"), {session}, sources, m_options.timeoutMs, nullptr))
        return false;

    if (!step(kRemoteDesktop, QStringLiteral("Start"), {session, QString()}, {}, m_options.startTimeoutMs, &results))
        return false;
    m_restoreToken = remoteValue(results.value(QStringLiteral("restore_token"))).toString();
    m_streams = PortalScreenCast::parseStreams(results.value(QStringLiteral("streams")));
    // The user may share the screen but untick remote interaction.
    const uint granted = remoteValue(results.value(QStringLiteral("devices"))).toUInt();
    if (!(granted & pointer)) {
        m_error = {GrabError::Code::refused, 0,
                   QStringLiteral("the portal did not grant the pointer (devices %1)").arg(granted)};
        return false;
    }
    if (m_streams.isEmpty()) {
        m_error = {GrabError::Code::failed, 0, QStringLiteral("the portal started a remote desktop without streams")};
        return false;
    }
    return true;
}

bool PortalRemoteDesktop::notify(const QString &method, const QVariantList &args) {
    if (m_session.isEmpty()) return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_options.endpoint.service, m_options.endpoint.path, kRemoteDesktop, method);
    call.setArguments(QVariantList{QVariant::fromValue(QDBusObjectPath(m_session)), QVariantMap()} + args);
    const QDBusMessage reply = PortalRequest::bus().call(call, QDBus::Block, m_options.timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    m_error = {GrabError::Code::failed, 0, QStringLiteral("%1 — %2").arg(method, reply.errorName())};
    return false;
}

bool PortalRemoteDesktop::movePointer(const QPoint &desktop) {
    const std::optional<PointerTarget> target = pointerTarget(m_streams, desktop);
    if (!target) {
        m_error = {GrabError::Code::outsideScreen, 0, QStringLiteral("no shared monitor shows the point")};
        return false;
    }
    return notify(QStringLiteral("NotifyPointerMotionAbsolute"),
                  {target->node, target->position.x(), target->position.y()});
}

bool PortalRemoteDesktop::scroll(int clicks) {
    if (clicks == 0) return true;
    // Axis 0 is the vertical one; positive steps go down, as a wheel turned
    // towards the user.
    return notify(QStringLiteral("NotifyPointerAxisDiscrete"), {0u, clicks});
}

void PortalRemoteDesktop::close() {
    // Ends remote control on the desktop's side (its indicator goes away).
    PortalRequest::closeSession(m_options.endpoint, m_session);
}
