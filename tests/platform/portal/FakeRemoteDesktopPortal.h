/*
 * Plays the portal's part in a remote desktop session by handling raw D-Bus messages itself
 * instead of exporting slots. Messages for the desktop path and the paths below it come to
 * handleMessage, which deals with Close, property reads and Notify calls at once. The calls that
 * build up a session get a request path as their reply and their result in a later Response. What
 * Start grants is fixed by the Setup given at construction, while what the client sent is recorded
 * for the test. The bus side writes those records and the test reads them from its own thread, so
 * both go through m_mutex or an atomic.
 */
#pragma once

#include "PortalFakeParts.h"
#include "PortalFakeThread.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QRect>
#include <QTimer>

#include <atomic>
#include <mutex>

// A stream of a portal's Start results, (ua{sv}), with its position and size
// as (ii) pairs.
struct FakePortalPair {
    int first = 0;
    int second = 0;
};
Q_DECLARE_METATYPE(FakePortalPair)

struct FakePortalStream {
    quint32 node = 0;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(FakePortalStream)

inline QDBusArgument &operator<<(QDBusArgument &argument, const FakePortalPair &pair) {
    // Both operators must keep the order first, second: a position is sent as x, y and a size as
    // width, height.
    argument.beginStructure();
    argument << pair.first << pair.second;
    argument.endStructure();
    return argument;
}
inline const QDBusArgument &operator>>(const QDBusArgument &argument, FakePortalPair &pair) {
    argument.beginStructure();
    argument >> pair.first >> pair.second;
    argument.endStructure();
    return argument;
}
inline QDBusArgument &operator<<(QDBusArgument &argument, const FakePortalStream &stream) {
    // The node comes before the properties, as the signature (ua{sv}) demands; the reading
    // operator follows the same order.
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}
inline const QDBusArgument &operator>>(const QDBusArgument &argument, FakePortalStream &stream) {
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}

// A stand-in for the desktop portal's RemoteDesktop interface (and the
// ScreenCast SelectSources it takes on its sessions) on the session bus,
// under a name of its own and on a thread and connection of its own, as a
// separate portal process. It answers every request as the real portal does
// (the call's reply first, then Response on the request object) and records
// each call: its member and arguments, the options of the last
// SelectDevices and SelectSources, and Close calls on sessions.
class FakeRemoteDesktopPortal : public QDBusVirtualObject {
    Q_OBJECT
public:
    // Copied in once and never changed afterwards, so the bus thread can read it without the lock.
    struct Setup {
        uint version = 1;
        // With 0, calls and property reads on RemoteDesktop get errors, while ScreenCast calls are
        // still answered.
        uint offeredDevices = 7;                        // 0: no RemoteDesktop interface at all
        uint startResponse = 0;                         // 1: the user said no
        // Sent as it stands, whatever SelectDevices asked for, so a test can grant less than was
        // requested.
        uint grantedDevices = 2;                        // what Start grants
        int startDelayMs = 0;                           // the user taking a while
        // Left out of the results when empty; it is sent whatever `version` says.
        QString restoreToken;                           // Start's token (version 2)
        QList<QRect> streams{QRect(0, 0, 1920, 1080)};  // empty rectangle: no position
    };

    struct Call {
        QString member;
        QVariantList arguments;
    };

    explicit FakeRemoteDesktopPortal(Setup setup)
        : m_setup(std::move(setup)),
          m_service(
              QStringLiteral("org.quibra.test.rdportal%1_%2").arg(QCoreApplication::applicationPid()).arg(++s_count)) {
        // The pair, the stream and the list of streams each need registering before Start can send
        // them inside a variant, so this is done before the thread starts to serve calls.
        qDBusRegisterMetaType<FakePortalPair>();
        qDBusRegisterMetaType<FakePortalStream>();
        qDBusRegisterMetaType<QList<FakePortalStream>>();
        m_registered = m_thread.start(this, &m_anchor, [this] { return registerOnBus(); });
    }
    // Stops the thread while the records and m_anchor still exist, since a late message or a
    // delayed answer would use them.
    ~FakeRemoteDesktopPortal() override { m_thread.stop(this, &m_anchor, m_service + QStringLiteral("-fake")); }

    bool registered() const { return m_registered; }
    QString service() const { return m_service; }
    int sessionCloses() const { return m_sessionCloses; }
    // Every Notify… call, in order.
    QList<Call> notifications() const {
        // The getters return copies made under the lock, so the test can look through them while
        // further calls arrive.
        std::lock_guard lock(m_mutex);
        return m_notifications;
    }
    QVariantMap devicesSelected() const {
        std::lock_guard lock(m_mutex);
        return m_devices;
    }
    QVariantMap sourcesSelected() const {
        std::lock_guard lock(m_mutex);
        return m_sources;
    }
    // The session SelectSources was given (the remote desktop's own?).
    QString sourcesSession() const {
        std::lock_guard lock(m_mutex);
        return m_sourcesSession;
    }
    QString session() const {
        std::lock_guard lock(m_mutex);
        return m_session;
    }

    // Nothing is described to clients that introspect; they have to know the methods and their
    // signatures beforehand.
    QString introspect(const QString &) const override { return {}; }

    // True means that the message has been answered here; false leaves it to Qt D-Bus to report it
    // as not handled.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        const QString member = message.member();
        // Tested before the interface, because Close belongs to the request and session objects'
        // own interfaces, which the check further down would refuse. Closing a request is answered
        // too, but only sessions are counted.
        if (member == QLatin1String("Close")) {
            if (message.path().contains(QStringLiteral("/session/"))) ++m_sessionCloses;
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties"))
            return property(message, connection);
        const bool remote = message.interface() == QLatin1String("org.freedesktop.portal.RemoteDesktop");
        const bool cast = message.interface() == QLatin1String("org.freedesktop.portal.ScreenCast");
        // Without devices only RemoteDesktop is turned away, as on a desktop whose portal offers
        // screen casts but no remote control.
        if ((!remote && !cast) || (remote && m_setup.offeredDevices == 0)) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                     QStringLiteral("no such method")));
            return true;
        }
        const QVariantList args = message.arguments();
        // Notify calls have no request object, so an empty reply completes them. The call is
        // recorded first, so a client that waited for the reply finds it in notifications().
        if (member.startsWith(QLatin1String("Notify"))) {
            {
                std::lock_guard lock(m_mutex);
                m_notifications.append({member, args});
            }
            connection.send(message.createReply());
            return true;
        }
        // The request methods carry their options as the last argument. A call without arguments
        // asks for index -1, for which value() gives an invalid variant, and the options are then
        // empty.
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(args.size() - 1));
        const QString request =
            pathFor(message, QStringLiteral("request"), options.value(QStringLiteral("handle_token")));
        QVariantMap results;
        uint response = 0;
        int delayMs = 0;
        if (member == QLatin1String("CreateSession")) {
            const QString session =
                pathFor(message, QStringLiteral("session"), options.value(QStringLiteral("session_handle_token")));
            // The lock lasts to the end of this branch only, so it is no longer held when the
            // reply is sent.
            std::lock_guard lock(m_mutex);
            m_session = session;
            results.insert(QStringLiteral("session_handle"), session);
        } else if (member == QLatin1String("SelectDevices")) {
            std::lock_guard lock(m_mutex);
            m_devices = options;
        } else if (member == QLatin1String("SelectSources")) {
            std::lock_guard lock(m_mutex);
            m_sources = options;
            // Kept so that a test can compare it with session() and see that the sources were
            // selected on the session created here.
            m_sourcesSession = qdbus_cast<QDBusObjectPath>(args.value(0)).path();
        } else if (member == QLatin1String("Start")) {
            response = m_setup.startResponse;
            delayMs = m_setup.startDelayMs;
            // A refused Start has empty results, but the delay set above applies to it as well.
            if (response == 0) {
                results.insert(QStringLiteral("devices"), m_setup.grantedDevices);
                results.insert(QStringLiteral("streams"), QVariant::fromValue(streamsArgument()));
                if (!m_setup.restoreToken.isEmpty())
                    results.insert(QStringLiteral("restore_token"), m_setup.restoreToken);
            }
        } else {
            // Returns before any reply or Response is sent, so a method not known here never gets
            // a request path.
            return false;
        }
        // The reply goes out before the Response is scheduled, so the client knows the request's
        // path by the time the result arrives, even with a delay of 0.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        PortalFakeParts::respondLater(&m_anchor, connection, request, response, results, delayMs);
        return true;
    }

private:
    static QString pathFor(const QDBusMessage &message, const QString &kind, const QVariant &token) {
        return PortalFakeParts::objectPath(message, kind, token);
    }

    QList<FakePortalStream> streamsArgument() const {
        QList<FakePortalStream> streams;
        // Numbers only have to differ from stream to stream: three areas get the nodes 40, 41 and
        // 42, and one without a position uses up a number too.
        quint32 node = 40;
        for (const QRect &area : m_setup.streams) {
            FakePortalStream stream{node++, {}};
            // The default area gives position (0, 0) and size (1920, 1080). An area whose width or
            // height is not positive gives a stream with neither property.
            if (!area.isEmpty()) {
                stream.properties.insert(QStringLiteral("position"),
                                         QVariant::fromValue(FakePortalPair{area.x(), area.y()}));
                stream.properties.insert(QStringLiteral("size"),
                                         QVariant::fromValue(FakePortalPair{area.width(), area.height()}));
            }
            streams.append(stream);
        }
        return streams;
    }

    bool property(const QDBusMessage &message, const QDBusConnection &connection) {
        // Get passes the interface and then the property name. GetAll passes no name, so it ends
        // in the error below.
        const QVariantList args = message.arguments();
        const QString interface = args.value(0).toString();
        const QString name = args.value(1).toString();
        QVariant value;
        if (interface == QLatin1String("org.freedesktop.portal.RemoteDesktop") && m_setup.offeredDevices != 0) {
            if (name == QLatin1String("version")) value = m_setup.version;
            if (name == QLatin1String("AvailableDeviceTypes")) value = m_setup.offeredDevices;
        }
        if (!value.isValid()) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                                     QStringLiteral("no such property")));
            return true;
        }
        // Get returns a variant in the D-Bus sense, so the value is wrapped in QDBusVariant;
        // otherwise the reply would have the bare type's signature.
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        return true;
    }

    bool registerOnBus() {
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_service + QStringLiteral("-fake"));
        // The object is registered before the name is claimed, so whoever sees the name can
        // already reach the object. SubPath also brings in messages for the request and session
        // paths below this one.
        if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                       QDBusConnection::SubPath))
            return false;
        return bus.registerService(m_service);
    }

    Setup m_setup;
    QString m_service;
    PortalFakeThread m_thread;
    QObject m_anchor;  // timers of the delayed answers live in the portal's thread
    bool m_registered = false;
    std::atomic<int> m_sessionCloses{0};
    // Guards the records below, from m_notifications to m_session.
    mutable std::mutex m_mutex;
    QList<Call> m_notifications;
    QVariantMap m_devices;
    QVariantMap m_sources;
    QString m_sourcesSession;
    QString m_session;
    // Shared by all instances, so two portals in one process get different bus names and
    // connection names.
    static inline std::atomic<int> s_count{0};
};
