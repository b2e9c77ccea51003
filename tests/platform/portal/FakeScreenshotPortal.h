#pragma once

#include "PortalFakeParts.h"
#include "PortalFakeThread.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QTimer>

#include <atomic>

// A stand-in for the desktop portal's Screenshot interface on the session
// bus, under a name of its own, answering from a thread and a bus
// connection of its own (as a separate portal process would) while the code
// under test blocks its own thread waiting for the answer.
class FakeScreenshotPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
    Q_PROPERTY(uint version READ version)
public:
    enum class Mode { answer, refuse, silent };

    // `service` empty: a name of this instance's own.
    FakeScreenshotPortal(Mode mode, QString uri, QString service = {})
        : m_mode(mode),
          m_uri(std::move(uri)),
          m_service(!service.isEmpty() ? service
                                       : QStringLiteral("org.quibra.test.portal%1_%2")
                                             .arg(QCoreApplication::applicationPid())
                                             .arg(++s_count)) {
        m_registered = m_thread.start(this, &m_requests, [this] { return registerOnBus(); });
    }
    ~FakeScreenshotPortal() override { m_thread.stop(this, &m_requests, m_service + QStringLiteral("-fake")); }

    bool registered() const { return m_registered; }
    QString service() const { return m_service; }
    uint version() const { return 2; }
    int calls() const { return m_calls; }
    int closes() const { return m_requests.requests(); }
    bool lastInteractive() const { return m_interactive; }

public Q_SLOTS:
    QDBusObjectPath Screenshot(const QString &, const QVariantMap &options) {
        ++m_calls;
        m_interactive = options.value(QStringLiteral("interactive")).toBool();
        const QString path = PortalFakeParts::objectPath(message(), QStringLiteral("request"),
                                                         options.value(QStringLiteral("handle_token")));
        // Silent: the request stays open until the caller closes it.
        if (m_mode == Mode::silent) return QDBusObjectPath(path);
        QVariantMap results;
        if (m_mode == Mode::answer) results.insert(QStringLiteral("uri"), m_uri);
        PortalFakeParts::respondLater(this, connection(), path, m_mode == Mode::answer ? 0 : 2, results);
        return QDBusObjectPath(path);
    }

private:
    bool registerOnBus() { return PortalFakeParts::serve(this, m_requests, {QStringLiteral("request")}, m_service); }

    Mode m_mode;
    QString m_uri;
    QString m_service;
    PortalFakeThread m_thread;
    bool m_registered = false;
    std::atomic<int> m_calls{0};
    std::atomic<bool> m_interactive{true};
    PortalFakeParts::CloseCounter m_requests;
    static inline std::atomic<int> s_count{0};
};
