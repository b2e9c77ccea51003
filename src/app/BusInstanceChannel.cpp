/*
 * Carries instance requests between processes over D-Bus, for both the serving and the calling
 * side. Serving starts with listen(), which exports an object and then claims the bus name; each
 * incoming call becomes a queued requestReceived signal on the channel. A later process uses
 * forward() to call the same object by service, path, interface and method name. Both sides share
 * one connection, and only a channel that claimed the name gives it up on destruction.
 */
#include "app/BusInstanceChannel.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {

// The object exported on the bus; each method queues the request for the
// main thread and returns at once, so the caller never waits on the work.
class InstanceAdaptor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.dervan.quibra.Instance")
public:
    explicit InstanceAdaptor(BusInstanceChannel *channel) : QObject(channel), m_channel(channel) {}

public Q_SLOTS:
    void Reopen() { deliver({InstanceRequest::Kind::reopen, QString()}); }
    void OpenUrl(const QString &url) { deliver({InstanceRequest::Kind::openUrl, url}); }
    void RunAction(const QString &name) { deliver({InstanceRequest::Kind::runAction, name}); }

private:
    void deliver(const InstanceRequest &request) {
        // A value of exactly kMaxValueLength still passes. A longer one is dropped without an
        // error reply, so the caller sees an ordinary return.
        if (request.value.size() > InstanceChannel::kMaxValueLength) return;
        // The request is copied into the lambda because the slot's arguments are gone by the time
        // it runs. With the channel as context, Qt discards the call if the channel is destroyed
        // first.
        QMetaObject::invokeMethod(
            m_channel, [channel = m_channel, request] { Q_EMIT channel->requestReceived(request); },
            Qt::QueuedConnection);
    }
    BusInstanceChannel *m_channel;
};

}  // namespace

BusInstanceChannel::BusInstanceChannel(QDBusConnection connection, QObject *parent)
    : InstanceChannel(parent), m_connection(std::move(connection)) {}

BusInstanceChannel::~BusInstanceChannel() {
    // Set only when listen() succeeded, so a channel used just to probe or forward leaves the name
    // alone.
    if (m_registered) {
        m_connection.unregisterObject(QString::fromLatin1(kPath));
        m_connection.unregisterService(QString::fromLatin1(kService));
    }
}

InstanceChannel::ListenResult BusInstanceChannel::listen(QString *error) {
    if (!m_connection.isConnected()) {
        if (error) *error = QStringLiteral("no session bus");
        return ListenResult::failed;
    }
    auto *adaptor = new InstanceAdaptor(this);
    // The object goes up before the name is claimed, so whoever sees the name finds the methods
    // already there.
    if (!m_connection.registerObject(QString::fromLatin1(kPath), adaptor, QDBusConnection::ExportAllSlots)) {
        delete adaptor;
        if (error) *error = QStringLiteral("object path already in use");
        return ListenResult::failed;
    }
    // Without queueing or replacing: the first process keeps the name and a
    // later one learns at once that it is taken.
    const auto reply = m_connection.interface()->registerService(QString::fromLatin1(kService),
                                                                 QDBusConnectionInterface::DontQueueService,
                                                                 QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        m_connection.unregisterObject(QString::fromLatin1(kPath));
        if (error) *error = reply.error().name();
        return ListenResult::failed;
    }
    // The bus answered, but another process owns the name: that is taken, not a failure, and error
    // stays untouched.
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        m_connection.unregisterObject(QString::fromLatin1(kPath));
        return ListenResult::taken;
    }
    m_registered = true;
    return ListenResult::listening;
}

bool BusInstanceChannel::hasRunningInstance() {
    if (!m_connection.isConnected()) return false;
    const auto reply = m_connection.interface()->isServiceRegistered(QString::fromLatin1(kService));
    return reply.isValid() && reply.value();
}

bool BusInstanceChannel::forward(const InstanceRequest &request, QString *error) {
    // These strings must match the adaptor's slot names, since the call is resolved by name at run
    // time.
    QString method;
    QVariantList arguments;
    switch (request.kind) {
        case InstanceRequest::Kind::reopen:
            method = QStringLiteral("Reopen");
            break;
        case InstanceRequest::Kind::openUrl:
            method = QStringLiteral("OpenUrl");
            arguments << request.value;
            break;
        case InstanceRequest::Kind::runAction:
            method = QStringLiteral("RunAction");
            arguments << request.value;
            break;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), method);
    call.setArguments(arguments);
    // Blocks for at most 5000 ms; a timeout also comes back as an error message. Success means the
    // request was received, not that its work is done.
    const QDBusMessage reply = m_connection.call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (error) *error = reply.errorName();
        return false;
    }
    return true;
}

#include "BusInstanceChannel.moc"
