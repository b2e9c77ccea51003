#pragma once

#include "app/InstanceChannel.h"

#include <QObject>

#include <memory>

// Keeps one running instance per user. The first process becomes the
// endpoint on the session bus (or, without a bus, on a private local
// socket); a later process hands its request to it and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { primary, forwarded, failed };

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // Claims the endpoint or forwards `request` to the instance that holds
    // it. `error` says why on `failed`.
    Role start(const InstanceRequest &request, QString *error);
    // Which transport is in use: "session bus" or "local socket".
    QString transport() const { return m_transport; }

Q_SIGNALS:
    void requestReceived(const InstanceRequest &request);

private:
    Role startOn(std::unique_ptr<InstanceChannel> channel, const InstanceRequest &request, QString *error);

    std::unique_ptr<InstanceChannel> m_channel;
    QString m_transport;
};
