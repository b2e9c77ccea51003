#include "app/SocketInstanceChannel.h"

#include "app/InstanceSocketProtocol.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

namespace {
constexpr int kTimeoutMs = InstanceSocketProtocol::kTimeoutMs;
}  // namespace

SocketInstanceChannel::SocketInstanceChannel(const QString &folder, QObject *parent)
    : InstanceChannel(parent), m_path(QDir(folder).filePath(QLatin1String(InstanceSocketProtocol::kFileName))) {}

SocketInstanceChannel::~SocketInstanceChannel() {
    if (m_server) m_server->close();
}

QByteArray SocketInstanceChannel::encode(const InstanceRequest &request) {
    return InstanceSocketProtocol::encode(request);
}

std::optional<InstanceRequest> SocketInstanceChannel::decode(const QByteArray &line) {
    return InstanceSocketProtocol::decode(line);
}

InstanceChannel::ListenResult SocketInstanceChannel::listen(QString *error) {
    // A plain bind fails while the path exists, so two launches never both
    // listen; Qt's access options would bind elsewhere and rename over an
    // existing socket instead. The folder is private to the user and the
    // socket is made owner-only below.
    auto *server = new QLocalServer(this);
    if (!server->listen(m_path)) {
        // An answering socket belongs to a running instance; a dead one is
        // left over from a crash and is replaced.
        QLocalSocket probe;
        probe.connectToServer(m_path);
        if (probe.waitForConnected(kTimeoutMs)) {
            delete server;
            return ListenResult::taken;
        }
        QLocalServer::removeServer(m_path);
        if (!server->listen(m_path)) {
            if (error) *error = server->errorString();
            delete server;
            return ListenResult::failed;
        }
    }
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SocketInstanceChannel::serve);
    return ListenResult::listening;
}

void SocketInstanceChannel::serve() {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > InstanceSocketProtocol::maxLineLength()) socket->abort();
                return;
            }
            const auto request = decode(socket->readLine(InstanceSocketProtocol::maxLineLength()));
            socket->write(request ? "ok\n" : "error\n");
            socket->flush();
            socket->disconnectFromServer();
            if (request) Q_EMIT requestReceived(*request);
        });
    }
}

bool SocketInstanceChannel::hasRunningInstance() {
    // A socket file left over from a crash refuses the connection.
    QLocalSocket probe;
    probe.connectToServer(m_path);
    return probe.waitForConnected(kTimeoutMs);
}

bool SocketInstanceChannel::forward(const InstanceRequest &request, QString *error) {
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(kTimeoutMs)) {
        if (error) *error = socket.errorString();
        return false;
    }
    socket.write(encode(request));
    if (!socket.waitForBytesWritten(kTimeoutMs)) {
        if (error) *error = socket.errorString();
        return false;
    }
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kTimeoutMs)) {
            if (error) *error = QStringLiteral("no answer from the running instance");
            return false;
        }
    }
    if (socket.readLine().trimmed() != "ok") {
        if (error) *error = QStringLiteral("the running instance refused the request");
        return false;
    }
    return true;
}
