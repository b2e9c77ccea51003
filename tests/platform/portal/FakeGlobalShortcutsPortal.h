/*
 * Lets a test play both the portal and the user for global shortcuts over a real D-Bus connection.
 * A client's call reaches a slot, which records it and returns the path of a request object; the
 * result follows as a Response sent to that path. Presses go the other way: the test calls
 * press(), and the object's own thread sends the signal. The slots and the test's getters run on
 * different threads, so what they share is atomic or guarded by m_mutex. The answer to a bind has
 * to be set before the client binds.
 */
#pragma once

#include "PortalFakeParts.h"
#include "PortalFakeThread.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QTimer>

#include <atomic>
#include <mutex>

// One shortcut of BindShortcuts, as the portal receives it.
struct FakeBoundShortcut {
    QString id;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(FakeBoundShortcut)

inline QDBusArgument &operator<<(QDBusArgument &argument, const FakeBoundShortcut &entry) {
    // The entry travels as the D-Bus structure (sa{sv}); both operators must handle the fields in
    // this same order.
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}
inline const QDBusArgument &operator>>(const QDBusArgument &argument, FakeBoundShortcut &entry) {
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

// A stand-in for the portal's GlobalShortcuts interface on the session bus,
// under a name of its own and on a thread and connection of its own. It
// answers BindShortcuts as told (0 bound, 1 the user said no), keeps what
// each BindShortcuts asked for, counts sessions and their Close calls, and
// sends Activated when the test presses a shortcut.
class FakeGlobalShortcutsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    // The process id and the counter make the bus name unique: the first portal of process 1234
    // gets org.quibra.test.keysportal1234_1, so tests that run side by side do not collide.
    FakeGlobalShortcutsPortal()
        : m_service(QStringLiteral("org.quibra.test.keysportal%1_%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(++s_count)) {
        // Qt D-Bus can only match the argument of BindShortcuts to its slot when the entry and its
        // list are registered, so this comes before the object goes on the bus.
        qDBusRegisterMetaType<FakeBoundShortcut>();
        qDBusRegisterMetaType<QList<FakeBoundShortcut>>();
        m_registered = m_thread.start(this, &m_objects, [this] { return registerOnBus(); });
    }
    // The thread is stopped in the destructor's body, while the members that the slots use still
    // exist.
    ~FakeGlobalShortcutsPortal() override { m_thread.stop(this, &m_objects, m_service + QStringLiteral("-fake")); }

    bool registered() const { return m_registered; }
    QString service() const { return m_service; }
    uint version() const { return 1; }
    void setBindAnswer(uint response) { m_bindAnswer = response; }
    int sessions() const { return m_sessions; }
    int sessionCloses() const { return m_objects.sessions(); }
    // Counts refused binds too, since a call is recorded whatever the answer is.
    int binds() const {
        std::lock_guard lock(m_mutex);
        return int(m_bound.size());
    }
    // The shortcuts of the last BindShortcuts: id → preferred trigger.
    QMap<QString, QString> lastBound(QString *session = nullptr) const {
        std::lock_guard lock(m_mutex);
        QMap<QString, QString> triggers;
        // Before the first bind the result is empty and `session` is left as it was.
        if (m_bound.isEmpty()) return triggers;
        // An entry without a preferred trigger is listed with an empty string, and of two entries
        // with the same id the later one wins.
        for (const FakeBoundShortcut &entry : m_bound.last().second)
            triggers.insert(entry.id, entry.properties.value(QStringLiteral("preferred_trigger")).toString());
        if (session) *session = m_bound.last().first;
        return triggers;
    }
    // The user presses the shortcut `id` of `session`.
    void press(const QString &session, const QString &id) {
        // Runs in the thread this object lives in; when the test calls from another thread,
        // press() returns before the signal is sent.
        QMetaObject::invokeMethod(this, [this, session, id] {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                             QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
                                                             QStringLiteral("Activated"));
            // The types must match the signal's signature (osta{sv}): session, shortcut id, a
            // 64-bit timestamp and options.
            signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1) << QVariantMap();
            // connectToBus returns the connection already open under this name, if there is one,
            // rather than a second one.
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_service + QStringLiteral("-fake"))
                .send(signal);
        });
    }

public Q_SLOTS:
    QDBusObjectPath CreateSession(const QVariantMap &options) {
        ++m_sessions;
        const QString session =
            pathFor(QStringLiteral("session"), options.value(QStringLiteral("session_handle_token")));
        // Version 1 of the interface gives the handle as a string.
        return answer(options, 0, {{QStringLiteral("session_handle"), session}});
    }
    QDBusObjectPath BindShortcuts(const QDBusObjectPath &session, const QList<FakeBoundShortcut> &shortcuts,
                                  const QString &, const QVariantMap &options) {
        {
            // The bind is recorded before it is answered, so a test that has seen the Response
            // also finds the bind here. The lock ends with the block and is not held while
            // answering.
            std::lock_guard lock(m_mutex);
            m_bound.append({session.path(), shortcuts});
        }
        return answer(options, m_bindAnswer, {});
    }

private:
    // message() is only valid while a D-Bus call is being handled, so this and answer() may be
    // called from the slots only.
    QString pathFor(const QString &kind, const QVariant &token) const {
        return PortalFakeParts::objectPath(message(), kind, token);
    }
    QDBusObjectPath answer(const QVariantMap &options, uint response, const QVariantMap &results) {
        const QString path = pathFor(QStringLiteral("request"), options.value(QStringLiteral("handle_token")));
        // The path goes back as the slot's return value, and the client needs it to tell which
        // Response is its own; so the Response is left for later.
        PortalFakeParts::respondLater(this, connection(), path, response, results);
        return QDBusObjectPath(path);
    }

    bool registerOnBus() { return PortalFakeParts::serve(this, m_objects, {QStringLiteral("session")}, m_service); }

    QString m_service;
    PortalFakeThread m_thread;
    bool m_registered = false;
    std::atomic<uint> m_bindAnswer{0};
    std::atomic<int> m_sessions{0};
    // Guards m_bound, which the slots fill while the test reads it; mutable so that const getters
    // can lock it.
    mutable std::mutex m_mutex;
    QList<QPair<QString, QList<FakeBoundShortcut>>> m_bound;
    PortalFakeParts::CloseCounter m_objects;
    static inline std::atomic<int> s_count{0};
};
