#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <atomic>

// What the stand-in portals share: the object paths a portal gives a
// caller's requests and sessions, their Response signals, and the Close
// calls on them.
namespace PortalFakeParts {

// /org/freedesktop/portal/desktop/KIND/SENDER/TOKEN for the caller of `call`.
inline QString objectPath(const QDBusMessage &call, const QString &kind, const QVariant &token) {
    QString sender = call.service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/%1/%2/%3").arg(kind, sender, token.toString());
}

// The request `path` answers `response` with `results` after `delayMs`, on
// `context`'s thread: after the call's reply, as a portal's answer comes.
inline void respondLater(QObject *context, const QDBusConnection &bus, const QString &path, uint response,
                         const QVariantMap &results, int delayMs = 0) {
    QTimer::singleShot(delayMs, context, [bus, path, response, results]() mutable {
        QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Response"));
        signal << response << results;
        bus.send(signal);
    });
}

// Answers and counts Close calls on request and session objects; register it
// under …/desktop/request and …/desktop/session with QDBusConnection::SubPath.
class CloseCounter : public QDBusVirtualObject {
public:
    int requests() const { return m_requests; }
    int sessions() const { return m_sessions; }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.member() != QLatin1String("Close")) return false;
        ++(message.path().contains(QStringLiteral("/session/")) ? m_sessions : m_requests);
        connection.send(message.createReply());
        return true;
    }

private:
    std::atomic<int> m_requests{0};
    std::atomic<int> m_sessions{0};
};

// Serves `portal` at /org/freedesktop/portal/desktop on a connection of its
// own named `service` + "-fake", `closes` under each of `closable` ("request",
// "session"), and takes the bus name `service`. Call it in the portal's thread.
inline bool serve(QObject *portal, CloseCounter &closes, const QStringList &closable, const QString &service) {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, service + QStringLiteral("-fake"));
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties))
        return false;
    for (const QString &kind : closable)
        bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop/") + kind, &closes,
                                  QDBusConnection::SubPath);
    return bus.registerService(service);
}

}  // namespace PortalFakeParts
