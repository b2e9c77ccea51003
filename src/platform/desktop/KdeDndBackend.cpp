/*
 * Holds notifications back by asking the notification server for an inhibition and keeping the
 * cookie it returns, which is needed to release it again. The stored cookie decides whether turnOn
 * and turnOff have anything to do, and the mutex guards it. The state query asks the server
 * instead, so it also reports inhibitions held by other applications. Calls block until a reply or
 * the timeout.
 */
#include "platform/desktop/KdeDndBackend.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QVariantMap>

namespace {

const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotificationsInterface = QStringLiteral("org.freedesktop.Notifications");

// An error without a name still gets a non-empty one, so the result always says where it came
// from.
DndError errorOf(const QDBusError &error) {
    return {error.name().isEmpty() ? QStringLiteral("QDBusError") : error.name(), static_cast<int>(error.type())};
}

}  // namespace

KdeDndBackend::KdeDndBackend(QDBusConnection connection) : m_connection(std::move(connection)) {}

DndAvailability KdeDndBackend::availability() {
    const auto call = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                                                     QStringLiteral("GetCapabilities"));
    const QDBusReply<QStringList> reply = m_connection.call(call, QDBus::Block, kTimeoutMs);
    if (!reply.isValid()) return {false, QStringLiteral("The notification service doesn't answer.")};
    if (!reply.value().contains(QStringLiteral("inhibitions")))
        return {false, QStringLiteral("The notification service can't hold notifications back.")};
    return {true, QString()};
}

DndState KdeDndBackend::currentState() {
    auto call =
        QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath,
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    // Get takes the interface that owns the property, then the property's name; the answer comes
    // wrapped in a variant.
    call << kNotificationsInterface << QStringLiteral("Inhibited");
    const QDBusReply<QDBusVariant> reply = m_connection.call(call, QDBus::Block, kTimeoutMs);
    DndState state;
    // Without a valid reply `ok` isn't set to true, so `on` must not be read as an answer.
    if (!reply.isValid()) {
        state.error = errorOf(reply.error());
        return state;
    }
    state.ok = true;
    state.on = reply.value().variant().toBool();
    return state;
}

DndResult KdeDndBackend::turnOn() {
    // Held across the bus call, so two threads can't both find no cookie and ask twice. The other
    // thread may wait up to the timeout.
    std::lock_guard lock(m_mutex);
    // A second inhibition would overwrite the first cookie, and the first could then no longer be
    // released.
    if (m_cookie) return {true, {}};
    auto call = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                                               QStringLiteral("Inhibit"));
    call << QStringLiteral("com.dervan.quibra") << QStringLiteral("Screen recording") << QVariantMap();
    const QDBusReply<uint> reply = m_connection.call(call, QDBus::Block, kTimeoutMs);
    if (!reply.isValid()) return {false, errorOf(reply.error())};
    m_cookie = reply.value();
    return {true, {}};
}

DndResult KdeDndBackend::turnOff() {
    std::lock_guard lock(m_mutex);
    // Only our own inhibition can be released here; with none held, turning off succeeds without a
    // call, even if another application still holds notifications back.
    if (!m_cookie) return {true, {}};
    auto call = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                                               QStringLiteral("UnInhibit"));
    call << *m_cookie;
    const QDBusReply<void> reply = m_connection.call(call, QDBus::Block, kTimeoutMs);
    // The cookie is kept on failure, so a later turnOff can try again.
    if (!reply.isValid()) return {false, errorOf(reply.error())};
    m_cookie.reset();
    return {true, {}};
}
