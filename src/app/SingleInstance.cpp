#include "app/SingleInstance.h"

#include "app/BusInstanceChannel.h"
#include "app/SocketInstanceChannel.h"
#include "support/AppLog.h"
#include "support/AppPaths.h"

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}
SingleInstance::~SingleInstance() = default;

std::unique_ptr<InstanceChannel> SingleInstance::makeChannel(const QDBusConnection &bus, QString *error) {
    if (bus.isConnected()) {
        m_transport = QStringLiteral("session bus");
        return std::make_unique<BusInstanceChannel>(bus);
    }
    const QString folder = AppPaths::privateTempDir();
    if (!AppPaths::ensurePrivateDir(folder)) {
        if (error) *error = QStringLiteral("no private runtime folder");
        return nullptr;
    }
    m_transport = QStringLiteral("local socket");
    return std::make_unique<SocketInstanceChannel>(folder);
}

SingleInstance::Role SingleInstance::start(const InstanceRequest &request, QString *error) {
    auto channel = makeChannel(QDBusConnection::sessionBus(), error);
    if (!channel) return Role::failed;
    const bool onBus = m_transport == QLatin1String("session bus");
    const Role role = startOn(std::move(channel), request, error);
    if (role == Role::primary && onBus) listenOnSocketToo();
    return role;
}

// A launch that only forwards reaches the instance over the socket without
// connecting to the bus (the `quibra` front links neither Qt D-Bus nor Qt
// Network). The bus stays the instance's claim: without the socket, launches
// still reach it there.
void SingleInstance::listenOnSocketToo() {
    const QString folder = AppPaths::privateTempDir();
    if (folder.isEmpty() || !AppPaths::ensurePrivateDir(folder)) {
        logg(LogArea::app, QStringLiteral("instance socket unavailable — no private runtime folder"));
        return;
    }
    auto socket = std::make_unique<SocketInstanceChannel>(folder);
    QString error;
    switch (socket->listen(&error)) {
        case InstanceChannel::ListenResult::listening:
            connect(socket.get(), &InstanceChannel::requestReceived, this, &SingleInstance::requestReceived);
            m_socket = std::move(socket);
            break;
        case InstanceChannel::ListenResult::taken:
            // Another process of this user serves the folder's socket (an
            // instance of another session sharing the runtime folder).
            logg(LogArea::app, QStringLiteral("instance socket held by another process — the bus alone serves"));
            break;
        case InstanceChannel::ListenResult::failed:
            logg(LogArea::app, QStringLiteral("instance socket unavailable — ") + error);
            break;
    }
}

SingleInstance::Role SingleInstance::forwardToRunningInstance(const InstanceRequest &request, QString *error) {
    // A connection of its own, closed again here: the process may go on to
    // build its application object afresh, and the shared session bus
    // connection must be made under that one to deliver calls to it.
    const QString connectionName = QStringLiteral("com.dervan.quibra.forward");
    Role role = Role::failed;
    {
        auto channel = makeChannel(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName), error);
        if (channel) {
            if (!channel->hasRunningInstance())
                role = Role::primary;
            else
                role = channel->forward(request, error) ? Role::forwarded : Role::failed;
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return role;
}

SingleInstance::Role SingleInstance::startOn(std::unique_ptr<InstanceChannel> channel, const InstanceRequest &request,
                                             QString *error) {
    switch (channel->listen(error)) {
        case InstanceChannel::ListenResult::listening:
            connect(channel.get(), &InstanceChannel::requestReceived, this, &SingleInstance::requestReceived);
            m_channel = std::move(channel);
            return Role::primary;
        case InstanceChannel::ListenResult::taken:
            return channel->forward(request, error) ? Role::forwarded : Role::failed;
        case InstanceChannel::ListenResult::failed:
            return Role::failed;
    }
    return Role::failed;
}
