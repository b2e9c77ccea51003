#include "app/SingleInstance.h"

#include "app/BusInstanceChannel.h"
#include "app/SocketInstanceChannel.h"
#include "support/AppPaths.h"

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}
SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::start(const InstanceRequest &request, QString *error) {
    if (QDBusConnection::sessionBus().isConnected()) {
        m_transport = QStringLiteral("session bus");
        return startOn(std::make_unique<BusInstanceChannel>(), request, error);
    }
    const QString folder = AppPaths::privateTempDir();
    if (!AppPaths::ensurePrivateDir(folder)) {
        if (error) *error = QStringLiteral("no private runtime folder");
        return Role::failed;
    }
    m_transport = QStringLiteral("local socket");
    return startOn(std::make_unique<SocketInstanceChannel>(folder), request, error);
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
