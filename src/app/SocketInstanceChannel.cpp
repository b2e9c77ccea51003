#include "app/SocketInstanceChannel.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

namespace {
constexpr int kTimeoutMs = 3000;
constexpr qint64 kMaxLine = InstanceChannel::kMaxValueLength + 256;

QString kindText(InstanceRequest::Kind kind) {
    switch (kind) {
        case InstanceRequest::Kind::reopen:
            return QStringLiteral("reopen");
        case InstanceRequest::Kind::openUrl:
            return QStringLiteral("url");
        case InstanceRequest::Kind::runAction:
            return QStringLiteral("action");
    }
    return QString();
}
}  // namespace

SocketInstanceChannel::SocketInstanceChannel(const QString &folder, QObject *parent)
    : InstanceChannel(parent), m_path(QDir(folder).filePath(QStringLiteral("instance.sock"))) {}

SocketInstanceChannel::~SocketInstanceChannel() {
    if (m_server) m_server->close();
}

QByteArray SocketInstanceChannel::encode(const InstanceRequest &request) {
    QJsonObject object{{QStringLiteral("kind"), kindText(request.kind)}, {QStringLiteral("value"), request.value}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<InstanceRequest> SocketInstanceChannel::decode(const QByteArray &line) {
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed());
    if (!document.isObject()) return std::nullopt;
    const QJsonValue kind = document.object().value(QStringLiteral("kind"));
    const QJsonValue value = document.object().value(QStringLiteral("value"));
    if (!kind.isString() || !value.isString() || value.toString().size() > kMaxValueLength) return std::nullopt;
    for (auto k : {InstanceRequest::Kind::reopen, InstanceRequest::Kind::openUrl, InstanceRequest::Kind::runAction}) {
        if (kind.toString() == kindText(k)) return InstanceRequest{k, value.toString()};
    }
    return std::nullopt;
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
                if (socket->bytesAvailable() > kMaxLine) socket->abort();
                return;
            }
            const auto request = decode(socket->readLine(kMaxLine));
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
