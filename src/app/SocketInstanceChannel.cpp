#include "app/SocketInstanceChannel.h"

#include "app/InstanceSocketClient.h"
#include "app/InstanceSocketProtocol.h"
#include "app/InstanceSocketServer.h"

#include <QDir>
#include <QFile>

namespace {

constexpr int kTimeoutMs = InstanceSocketProtocol::kTimeoutMs;

InstanceSocketClient client(const QString &path, int timeoutMs = kTimeoutMs) {
    return InstanceSocketClient(QFile::encodeName(path).toStdString(), timeoutMs);
}

}  // namespace

SocketInstanceChannel::SocketInstanceChannel(const QString &folder, QObject *parent)
    : InstanceChannel(parent), m_path(QDir(folder).filePath(QLatin1String(InstanceSocketProtocol::kFileName))) {}

SocketInstanceChannel::~SocketInstanceChannel() = default;

QByteArray SocketInstanceChannel::encode(const InstanceRequest &request) {
    return InstanceSocketProtocol::encode(request);
}

std::optional<InstanceRequest> SocketInstanceChannel::decode(const QByteArray &line) {
    return InstanceSocketProtocol::decode(line);
}

InstanceChannel::ListenResult SocketInstanceChannel::listen(QString *error) {
    // The folder is private to the user and the socket is made owner-only
    // below.
    auto server = std::make_unique<InstanceSocketServer>(
        InstanceSocketProtocol::maxLineLength(), kTimeoutMs, [this](const QByteArray &line) {
            const auto request = decode(line);
            // Announced once the answer is on its way: the launch waits for it.
            if (request)
                QMetaObject::invokeMethod(
                    this, [this, r = *request] { Q_EMIT requestReceived(r); }, Qt::QueuedConnection);
            return QByteArray(request ? "ok\n" : "error\n");
        });
    InstanceSocketServer::Listen listening = server->listen(m_path, error);
    if (listening == InstanceSocketServer::Listen::inUse) {
        // An answering socket belongs to a running instance; a dead one is
        // left over from a crash and is replaced.
        if (hasRunningInstance()) return ListenResult::taken;
        QFile::remove(m_path);
        listening = server->listen(m_path, error);
        if (listening == InstanceSocketServer::Listen::inUse && error)
            *error = QStringLiteral("%1 is in use").arg(m_path);
    }
    if (listening != InstanceSocketServer::Listen::listening) return ListenResult::failed;
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_server = std::move(server);
    return ListenResult::listening;
}

bool SocketInstanceChannel::hasRunningInstance() {
    // A socket file left over from a crash refuses the connection. An empty
    // line is no request: the instance answers "error" and goes on.
    std::string why;
    return client(m_path).forward("\n", &why) != InstanceSocketClient::Outcome::noInstance;
}

bool SocketInstanceChannel::forward(const InstanceRequest &request, QString *error) {
    std::string why;
    switch (client(m_path, InstanceWire::kAnswerTimeoutMs).forward(encode(request).toStdString(), &why)) {
        case InstanceSocketClient::Outcome::forwarded:
            return true;
        case InstanceSocketClient::Outcome::refused:
            if (error) *error = QString::fromStdString(why);
            return false;
        case InstanceSocketClient::Outcome::noInstance:
            if (error) *error = QStringLiteral("no instance listens on %1").arg(m_path);
            return false;
    }
    return false;
}
