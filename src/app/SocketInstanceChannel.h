#pragma once

#include "app/InstanceChannel.h"

#include <optional>

class QLocalServer;

// Stands in for the session bus when there is none: a local socket that only
// the user can open, inside the user's private runtime folder. One request
// per connection, as one line of JSON; the server answers "ok".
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
    void serve();

    QString m_path;
    QLocalServer *m_server = nullptr;
};
