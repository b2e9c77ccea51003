#pragma once

#include "app/InstanceChannel.h"

#include <memory>
#include <optional>

class InstanceSocketServer;

// A local socket that only the user can open, inside the user's private
// runtime folder: the running instance serves it beside the session bus (the
// `quibra` front tries it first) and alone when there is no bus. One request
// per connection, as one line of JSON (see InstanceSocketProtocol); the
// server answers "ok".
class SocketInstanceChannel : public InstanceChannel {
    Q_OBJECT
public:
    // `folder` must be the private (0700) runtime folder.
    explicit SocketInstanceChannel(const QString &folder, QObject *parent = nullptr);
    ~SocketInstanceChannel() override;

    QString socketPath() const { return m_path; }
    ListenResult listen(QString *error) override;
    bool forward(const InstanceRequest &request, QString *error) override;
    bool hasRunningInstance() override;

    static QByteArray encode(const InstanceRequest &request);
    static std::optional<InstanceRequest> decode(const QByteArray &line);

private:
    QString m_path;
    std::unique_ptr<InstanceSocketServer> m_server;
};
