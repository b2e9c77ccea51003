/*
 * Makes one portal call look synchronous although its result arrives later as a D-Bus signal. Each
 * call gets a short-lived thread and a request object living on it, which subscribes to the
 * Response signal, sends the method call and runs local event loops until the answer, the deadline
 * or a program-wide give-up ends them. The waiting requests are kept in a locked registry so that
 * another thread can reach them. Subscribing must come before sending, and later calls on a
 * session must use the same named bus connection.
 */
#include "platform/portal/PortalRequest.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QScopeGuard>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <set>

namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Tokens unique within this process; the portal scopes them by our bus name.
QString nextToken() {
    // Atomic because requests may start on several threads at once. The increment comes first, so
    // process 4711 gets "quibra4711_1", then "quibra4711_2".
    static std::atomic<quint32> counter{0};
    return QStringLiteral("quibra%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

// The session bus on a connection of our own: the shared one holds back
// incoming messages until the main thread's event loop first runs, and a
// grab made before that (or from a thread while the main thread waits on
// it) would never see the portal's answer.
QDBusConnection portalBus() {
    // Qt hands back the existing connection when this name is already in use, so repeated calls
    // share one bus name. Request paths and sessions depend on that name staying the same.
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("quibra-portal"));
}

// The requests waiting now, told when the program gives up on them.
struct Waiting {
    std::mutex lock;
    std::set<PortalRequest *> requests;
    // Stays true once set: later requests read it under the lock and give up before calling the
    // portal.
    std::atomic<bool> abandoned{false};
};

Waiting &waiting() {
    static Waiting w;
    return w;
}

}  // namespace

// The flag is raised before the lock is taken, and wait() tests it under the same lock before
// registering. A request is therefore either in the set when this loop runs or sees the flag and
// never starts. Holding the lock while posting also keeps each pointer valid, since a request must
// take it to leave the set.
void PortalRequest::abandonAll() {
    Waiting &w = waiting();
    w.abandoned = true;
    std::lock_guard lock(w.lock);
    for (PortalRequest *request : w.requests)
        QMetaObject::invokeMethod(
            request,
            [request] {
                // Runs on the request's own thread, so m_abandoned needs no lock. It is set before
                // the signal, so the loop that the signal ends finds it true.
                request->m_abandoned = true;
                Q_EMIT request->abandonedNow();
            },
            Qt::QueuedConnection);
}

PortalRequest::Reply PortalRequest::abandonedReply(const QString &interface, const QString &method) {
    return {Reply::Status::timedOut,
            2,
            {},
            QStringLiteral("%1.%2 — given up: the program is quitting").arg(interface, method)};
}

// False means abandoned, nothing else: a timeout returns true just as the awaited signal does, so
// callers must look at their own state to tell the two apart.
template <typename Sender, typename Signal>
bool PortalRequest::waitFor(const Sender *sender, Signal finished, int timeoutMs) {
    // The give-up may have been delivered in an earlier loop, and its signal will not come again.
    // Without this test a second wait would sit out its full time.
    if (m_abandoned) return false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(sender, finished, &loop, &QEventLoop::quit);
    QObject::connect(this, &PortalRequest::abandonedNow, &loop, &QEventLoop::quit);
    timer.start(std::max(0, timeoutMs));
    loop.exec();
    return !m_abandoned;
}

QDBusConnection PortalRequest::bus() {
    return portalBus();
}

QString PortalRequest::requestPath(const QDBusConnection &bus, const QString &token) {
    // ":1.42" is spelled "1_42" in the path.
    QString sender = bus.baseService();
    // With bus name ":1.42" and token "quibra4711_1" the path ends in
    // "/request/1_42/quibra4711_1". The colon and the dots have to go because D-Bus object paths
    // do not allow them.
    if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

PortalRequest::Reply PortalRequest::call(const PortalEndpoint &endpoint, const QString &interface,
                                         const QString &method, const QVariantList &args, QVariantMap options,
                                         int timeoutMs, OnTimeout onTimeout) {
    // Declared before the request so that it is destroyed after it. By then quit() and wait() have
    // ended it, as Qt requires before a QThread object goes away.
    QThread thread;
    PortalRequest request;
    request.moveToThread(&thread);
    thread.start();
    Reply reply;
    // The blocking connection holds the caller here until wait() has returned, which is what lets
    // the lambda capture arguments and `reply` by reference.
    QMetaObject::invokeMethod(
        &request,
        [&] { reply = request.wait(endpoint, interface, method, args, std::move(options), timeoutMs, onTimeout); },
        Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    return reply;
}

// Remembers the path for stopListening() and for comparison with the handle the portal names. The
// slot is given as text, so renaming onResponse or changing its parameters still compiles but
// makes the connection fail at run time.
bool PortalRequest::listen(const PortalEndpoint &endpoint, const QString &path) {
    m_path = path;
    return portalBus().connect(endpoint.service, path, kRequestInterface, QStringLiteral("Response"), this,
                               SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::stopListening(const PortalEndpoint &endpoint) {
    // An empty path means nothing is subscribed, so a repeated call does nothing.
    if (m_path.isEmpty()) return;
    portalBus().disconnect(endpoint.service, m_path, kRequestInterface, QStringLiteral("Response"), this,
                           SLOT(onResponse(uint, QVariantMap)));
    m_path.clear();
}

// Runs on the request's thread and works in two stages: first the method call's own reply, which
// names the request object, then the Response signal from that object. Both stages draw on one
// deadline: with 20000 ms given and the reply in after 3000, 17000 remain for the answer.
PortalRequest::Reply PortalRequest::wait(const PortalEndpoint &endpoint, const QString &interface,
                                         const QString &method, const QVariantList &args, QVariantMap options,
                                         int timeoutMs, OnTimeout onTimeout) {
    QDBusConnection bus = portalBus();
    if (!bus.isConnected()) return {Reply::Status::noPortal, 2, {}, QStringLiteral("no session bus")};
    Waiting &w = waiting();
    {
        std::lock_guard lock(w.lock);
        if (w.abandoned) return abandonedReply(interface, method);
        w.requests.insert(this);
    }
    // Covers every return below, so no pointer to a finished request stays in the registry.
    const auto unregister = qScopeGuard([&w, this] {
        std::lock_guard lock(w.lock);
        w.requests.erase(this);
    });
    const QDeadlineTimer deadline(timeoutMs);
    const QString token = nextToken();
    options.insert(QStringLiteral("handle_token"), token);
    // Listening starts before the call: a quick portal may answer before
    // the call's own reply has been read.
    if (!listen(endpoint, requestPath(bus, token)))
        return {Reply::Status::callFailed, 2, {}, QStringLiteral("cannot watch the portal's answer")};

    QDBusMessage message = QDBusMessage::createMethodCall(endpoint.service, endpoint.path, interface, method);
    QVariantList arguments = args;
    arguments.append(options);
    message.setArguments(arguments);
    // The call itself may go unanswered too: it is awaited in an event loop
    // that abandonAll() can end.
    QDBusPendingCall pending = bus.asyncCall(message, int(std::max<qint64>(1, deadline.remainingTime())));
    QDBusPendingCallWatcher watcher(pending);
    // The extra second lets the call's own timeout fire first and arrive as a D-Bus error, which
    // the switch below turns into a status.
    if (!pending.isFinished() && !waitFor(&watcher, &QDBusPendingCallWatcher::finished,
                                          int(std::max<qint64>(1, deadline.remainingTime())) + 1000)) {
        stopListening(endpoint);
        return abandonedReply(interface, method);
    }
    const QDBusMessage answer = pending.reply();
    if (answer.type() != QDBusMessage::ReplyMessage) {
        stopListening(endpoint);
        const QDBusError error(answer);
        Reply reply;
        reply.cause = QStringLiteral("%1.%2 — %3").arg(interface, method, error.name());
        switch (error.type()) {
            case QDBusError::ServiceUnknown:
            case QDBusError::UnknownObject:
                reply.status = Reply::Status::noPortal;
                break;
            // The portal is there, without this interface: a desktop whose
            // backend does not serve it (GNOME's screenshots need its shell).
            case QDBusError::UnknownInterface:
            case QDBusError::UnknownMethod:
                reply.status = Reply::Status::notOffered;
                break;
            case QDBusError::NoReply:
            case QDBusError::Timeout:
            case QDBusError::TimedOut:
                reply.status = Reply::Status::timedOut;
                break;
            default:
                reply.status = Reply::Status::callFailed;
        }
        return reply;
    }
    // Portals before version 0.9 ignore the token: follow the path they name.
    const QString handle = answer.arguments().value(0).value<QDBusObjectPath>().path();
    // m_path is still the predicted path here. When the portal names another, the subscription
    // moves there and m_path follows, so the later Close goes to the right object.
    if (!handle.isEmpty() && handle != m_path) {
        stopListening(endpoint);
        listen(endpoint, handle);
    }
    // The Response may already have come in while the first loop ran. Its signal is past then, so
    // m_answered is tested before waiting for it.
    const bool given =
        m_answered || waitFor(this, &PortalRequest::answered, int(std::max<qint64>(0, deadline.remainingTime())));
    // Copied because stopListening() clears m_path and the Close below still needs it.
    const QString path = m_path;
    stopListening(endpoint);
    if (!m_answered) {
        // Closing lets the portal take down a dialog nobody waits for any more.
        if (onTimeout == OnTimeout::close)
            bus.call(QDBusMessage::createMethodCall(endpoint.service, path, kRequestInterface, QStringLiteral("Close")),
                     QDBus::NoBlock);
        // Deadline and give-up share this status; `given` only picks the wording of the cause.
        return {Reply::Status::timedOut,
                2,
                {},
                given ? QStringLiteral("%1.%2 — no answer in %3ms").arg(interface, method).arg(timeoutMs)
                      : abandonedReply(interface, method).cause};
    }
    // A user's cancel ends here too: status answered with response 1, for which succeeded() is
    // false.
    return {Reply::Status::answered, m_response, m_results, {}};
}

void PortalRequest::onResponse(uint response, const QVariantMap &results) {
    // The first answer counts; a second would otherwise overwrite results already being returned.
    if (m_answered) return;
    m_answered = true;
    m_response = response;
    m_results = results;
    Q_EMIT answered();
}

void PortalRequest::closeSession(const PortalEndpoint &endpoint, QString &sessionPath) {
    if (sessionPath.isEmpty()) return;
    // Sent without waiting, so a failure goes unnoticed here. The path is cleared either way, and
    // a second call sends nothing.
    bus().call(
        QDBusMessage::createMethodCall(endpoint.service, sessionPath, QStringLiteral("org.freedesktop.portal.Session"),
                                       QStringLiteral("Close")),
        QDBus::NoBlock);
    sessionPath.clear();
}
