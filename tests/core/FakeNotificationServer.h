/*
 * Plays the server side of desktop notifications so that tests can watch and steer what a client
 * does. start() opens its own named bus connection, exports the object and claims the service
 * name; from then on bus calls arrive at the public slots. The slots consult the switches and fill
 * the lists, which a test sets and reads directly. Calls are handled on the thread the object
 * lives in, so that thread's event loop must run while a client waits for an answer.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

// A notification server on its own connection to the (private) session bus,
// speaking org.freedesktop.Notifications: it records each Notify call, can
// refuse them, and keeps inhibitions as KDE Plasma's server does.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
    Q_PROPERTY(bool Inhibited READ inhibited)

public:
    struct Notice {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QVariantMap hints;
    };

    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup")};
    bool refuseNotify = false;
    bool refuseInhibit = false;
    QList<Notice> notices;
    QSet<uint> inhibitions;
    bool otherInhibition = false;  // an inhibition held by someone else

    explicit FakeNotificationServer(QString connectionName = QStringLiteral("fake-notification-server"))
        : m_name(std::move(connectionName)) {}
    ~FakeNotificationServer() override { stop(); }

    bool start() {
        m_connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name);
        if (!m_connection.isConnected()) return false;
        if (!m_connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties))
            return false;
        // The object is exported before the name is claimed, so a client that sees the name appear
        // can call it at once. The claim fails when another connection already owns the name.
        m_running = m_connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
        return m_running;
    }

    // Returns early unless start() succeeded, so the destructor can call it again after an
    // explicit stop.
    void stop() {
        if (!m_running) return;
        m_connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(m_name);
        m_running = false;
    }

    bool inhibited() const { return otherInhibition || !inhibitions.isEmpty(); }

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }

    uint Notify(const QString &appName, uint replacesId, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &hints, int) {
        if (refuseNotify) {
            // On a bus call this sends the error as the reply, and the 0 returned below is not
            // sent.
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("refused"));
            return 0;
        }
        notices.append({appName, replacesId, summary, body, hints});
        // The id is the new length of the list, so the first notice gets 1. A notice that replaces
        // another is appended as well and gets a new id.
        return uint(notices.size());
    }

    uint Inhibit(const QString &, const QString &, const QVariantMap &) {
        if (refuseInhibit) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("refused"));
            return 0;
        }
        // Counts up before use, so cookies start at 1 and a released one is not handed out again.
        const uint cookie = ++m_nextCookie;
        inhibitions.insert(cookie);
        return cookie;
    }

    void UnInhibit(uint cookie) { inhibitions.remove(cookie); }

private:
    QString m_name;
    QDBusConnection m_connection{QString()};
    bool m_running = false;
    uint m_nextCookie = 0;
};
