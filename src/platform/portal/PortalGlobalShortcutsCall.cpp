/*
 * Makes one portal method call and waits for its Response signal without blocking. start()
 * subscribes to the request's expected path, arms the timer and sends the call. The signal, the
 * timer and a failed call all lead to finish(), where the first to arrive takes m_done and later
 * ones find it empty. m_path names the request being watched; unsubscribing and Close both need
 * it, so finish() clears it only after unsubscribing.
 */
#include "platform/portal/PortalGlobalShortcutsCall.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <atomic>

namespace {

const QString kShortcutsRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The process id separates running instances and the counter separates calls within one, since the
// request path is derived from the token. The first call of process 4242 gets "quibrakeys4242_1".
QString nextShortcutsToken() {
    static std::atomic<quint32> counter{0};
    return QStringLiteral("quibrakeys%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

// A missing service, object, interface or method all count as noPortal. An error not listed here,
// such as AccessDenied, becomes callFailed.
PortalRequest::Reply::Status shortcutsCallStatus(const QDBusError &error) {
    switch (error.type()) {
        case QDBusError::ServiceUnknown:
        case QDBusError::UnknownObject:
        case QDBusError::UnknownInterface:
        case QDBusError::UnknownMethod:
            return PortalRequest::Reply::Status::noPortal;
        case QDBusError::NoReply:
        case QDBusError::Timeout:
        case QDBusError::TimedOut:
            return PortalRequest::Reply::Status::timedOut;
        default:
            return PortalRequest::Reply::Status::callFailed;
    }
}

}  // namespace

PortalGlobalShortcutsCall::PortalGlobalShortcutsCall(PortalEndpoint endpoint, QString interface, QString method,
                                                     QObject *parent)
    : QObject(parent), m_endpoint(std::move(endpoint)), m_interface(std::move(interface)), m_method(std::move(method)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Closing lets the portal take down a dialog nobody waits for.
        if (!m_path.isEmpty())
            PortalRequest::bus().call(
                QDBusMessage::createMethodCall(m_endpoint.service, m_path, kShortcutsRequestInterface,
                                               QStringLiteral("Close")),
                QDBus::NoBlock);
        // Comes after Close, because finish() clears the m_path that Close is sent to. Outcomes
        // without a Response carry response 2 and empty results.
        finish({PortalRequest::Reply::Status::timedOut,
                2,
                {},
                QStringLiteral("%1.%2 — no answer in %3ms").arg(m_interface, m_method).arg(m_timer.interval())});
    });
}

PortalGlobalShortcutsCall::~PortalGlobalShortcutsCall() {
    // A set m_done means no outcome was delivered yet, so the request may still be open. After
    // finish() both members are empty and nothing is sent.
    if (m_done && !m_path.isEmpty())
        PortalRequest::bus().call(QDBusMessage::createMethodCall(m_endpoint.service, m_path, kShortcutsRequestInterface,
                                                                 QStringLiteral("Close")),
                                  QDBus::NoBlock);
    stopListening();
}

void PortalGlobalShortcutsCall::start(const QVariantList &args, QVariantMap options, int timeoutMs, Done done) {
    m_done = std::move(done);
    QDBusConnection bus = PortalRequest::bus();
    if (!bus.isConnected()) {
        // Here, and when listen() fails, `done` runs before start() returns. It may delete this
        // object, so no member is touched afterwards.
        finish({PortalRequest::Reply::Status::noPortal, 2, {}, QStringLiteral("no session bus")});
        return;
    }
    const QString token = nextShortcutsToken();
    options.insert(QStringLiteral("handle_token"), token);
    // Listening starts before the call: a quick portal may answer before
    // the call's own reply has been read.
    if (!listen(PortalRequest::requestPath(bus, token))) {
        finish({PortalRequest::Reply::Status::callFailed, 2, {}, QStringLiteral("cannot watch the portal's answer")});
        return;
    }
    // The same limit applies to the method call's own reply and to the wait for the Response
    // signal.
    m_timer.start(timeoutMs);
    QDBusMessage message = QDBusMessage::createMethodCall(m_endpoint.service, m_endpoint.path, m_interface, m_method);
    QVariantList arguments = args;
    arguments.append(options);
    message.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        // finish() has cleared m_path by then, so going on would subscribe again to a request that
        // is over.
        if (!m_done) return;  // already answered
        if (reply.isError()) {
            finish({shortcutsCallStatus(reply.error()),
                    2,
                    {},
                    QStringLiteral("%1.%2 — %3").arg(m_interface, m_method, reply.error().name())});
            return;
        }
        // Portals before version 0.9 ignore the token: follow the path they name.
        const QString handle = reply.value().path();
        if (!handle.isEmpty() && handle != m_path) {
            // Must precede listen(), which overwrites the m_path needed to unsubscribe from the
            // old request.
            stopListening();
            listen(handle);
        }
    });
}

bool PortalGlobalShortcutsCall::listen(const QString &path) {
    m_path = path;
    return PortalRequest::bus().connect(m_endpoint.service, path, kShortcutsRequestInterface,
                                        QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
}

void PortalGlobalShortcutsCall::stopListening() {
    if (m_path.isEmpty()) return;
    PortalRequest::bus().disconnect(m_endpoint.service, m_path, kShortcutsRequestInterface, QStringLiteral("Response"),
                                    this, SLOT(onResponse(uint, QVariantMap)));
}

void PortalGlobalShortcutsCall::onResponse(uint response, const QVariantMap &results) {
    finish({PortalRequest::Reply::Status::answered, response, results, {}});
}

void PortalGlobalShortcutsCall::finish(const PortalRequest::Reply &reply) {
    if (!m_done) return;
    m_timer.stop();
    stopListening();
    m_path.clear();
    // Taken out first: `done` may delete this call.
    Done done = std::move(m_done);
    // A moved-from std::function is left in an unspecified state, while an empty m_done is what
    // marks the call as finished.
    m_done = nullptr;
    done(reply);
}
