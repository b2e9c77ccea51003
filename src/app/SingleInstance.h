#pragma once

#include "app/InstanceChannel.h"

#include <QObject>

#include <memory>

class QDBusConnection;

// Keeps one running instance per user. The first process becomes the
// endpoint on the session bus and on a private local socket (without a bus,
// on the socket alone); a later process hands its request to it and exits.
// The `quibra` front tries the socket first: it needs no bus connection.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { primary, forwarded, failed };

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // Claims the endpoint or forwards `request` to the instance that holds
    // it. `error` says why on `failed`.
    Role start(const InstanceRequest &request, QString *error);
    // Hands `request` to an instance that is already running and claims
    // nothing: `forwarded`, `failed` when the running instance did not take
    // it, `primary` when none runs (the caller goes on to start()). Needs
    // only a core application, so such a launch needs no display.
    Role forwardToRunningInstance(const InstanceRequest &request, QString *error);
    // Which transport is in use: "session bus" or "local socket".
    QString transport() const { return m_transport; }

Q_SIGNALS:
    void requestReceived(const InstanceRequest &request);

private:
    std::unique_ptr<InstanceChannel> makeChannel(const QDBusConnection &bus, QString *error);
    Role startOn(std::unique_ptr<InstanceChannel> channel, const InstanceRequest &request, QString *error);
    void listenOnSocketToo();

    std::unique_ptr<InstanceChannel> m_channel;
    std::unique_ptr<InstanceChannel> m_socket;  // beside the bus
    QString m_transport;
};
