#pragma once

#include "PortalFakeParts.h"
#include "PortalFakeThread.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QTimer>

#include <atomic>
#include <mutex>

// A stand-in for the desktop portal's ScreenCast interface on the session
// bus, under a name of its own and on a thread and connection of its own (as
// a separate portal process). Sessions are created and sources selected;
// Start is then cancelled by the "user" or never answered, the two ways a
// real portal's chooser may end without a cast. It keeps the options sources
// were selected with and counts the Close calls on its request and session
// objects.
class FakeScreenCastPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.ScreenCast")
    Q_PROPERTY(uint version READ version)
    Q_PROPERTY(uint AvailableSourceTypes READ sourceTypes)
    Q_PROPERTY(uint AvailableCursorModes READ cursorModes)
public:
    enum class StartAnswer { cancel, silent };

    explicit FakeScreenCastPortal(StartAnswer start)
        : m_start(start),
          m_service(QStringLiteral("org.quibra.test.castportal%1_%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(++s_count)) {
        m_registered = m_thread.start(this, &m_objects, [this] { return registerOnBus(); });
    }
    ~FakeScreenCastPortal() override { m_thread.stop(this, &m_objects, m_service + QStringLiteral("-fake")); }

    bool registered() const { return m_registered; }
    QString service() const { return m_service; }
    uint version() const { return 4; }
    uint sourceTypes() const { return 1; }
    uint cursorModes() const { return 3; }
    int sessions() const { return m_sessions; }
    int requestCloses() const { return m_objects.requests(); }
    int sessionCloses() const { return m_objects.sessions(); }
    // The options of the last SelectSources.
    QVariantMap selected() const {
        std::lock_guard lock(m_mutex);
        return m_selected;
    }

public Q_SLOTS:
    QDBusObjectPath CreateSession(const QVariantMap &options) {
        ++m_sessions;
        const QString session =
            pathFor(QStringLiteral("session"), options.value(QStringLiteral("session_handle_token")));
        return answer(options, 0, {{QStringLiteral("session_handle"), session}});
    }
    QDBusObjectPath SelectSources(const QDBusObjectPath &, const QVariantMap &options) {
        {
            std::lock_guard lock(m_mutex);
            m_selected = options;
        }
        return answer(options, 0, {});
    }
    QDBusObjectPath Start(const QDBusObjectPath &, const QString &, const QVariantMap &options) {
        if (m_start == StartAnswer::silent)
            return QDBusObjectPath(pathFor(QStringLiteral("request"), handleToken(options)));
        return answer(options, 1, {});
    }

private:
    static QVariant handleToken(const QVariantMap &options) { return options.value(QStringLiteral("handle_token")); }
    QString pathFor(const QString &kind, const QVariant &token) const {
        return PortalFakeParts::objectPath(message(), kind, token);
    }
    QDBusObjectPath answer(const QVariantMap &options, uint response, const QVariantMap &results) {
        const QString path = pathFor(QStringLiteral("request"), handleToken(options));
        PortalFakeParts::respondLater(this, connection(), path, response, results);
        return QDBusObjectPath(path);
    }

    bool registerOnBus() {
        return PortalFakeParts::serve(this, m_objects, {QStringLiteral("request"), QStringLiteral("session")},
                                      m_service);
    }

    StartAnswer m_start;
    QString m_service;
    PortalFakeThread m_thread;
    bool m_registered = false;
    std::atomic<int> m_sessions{0};
    mutable std::mutex m_mutex;
    QVariantMap m_selected;
    PortalFakeParts::CloseCounter m_objects;
    static inline std::atomic<int> s_count{0};
};
