/*
 * Accepts loopback connections, gathers the bytes of each socket until the headers are complete,
 * then counts the request and may write the prepared answer. It all runs in the event loop of the
 * thread that made the server, so a test has to spin that loop for anything to happen. `response`
 * is read when a request completes, so it can still be set after the client has started.
 */
#pragma once

#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

// A one-answer HTTP server on the loopback interface, serving the update
// feed: it answers each request with `response` once the request arrived
// (never, while `response` is empty).
class FeedServer : public QObject {
    Q_OBJECT
public:
    QByteArray response;
    int requests = 0;

    FeedServer() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_pending[socket] += socket->readAll();
                    // Headers may arrive over several readyRead signals, so the bytes add up until
                    // the blank line that ends them.
                    if (!m_pending[socket].contains("\r\n\r\n")) return;
                    ++requests;
                    if (!response.isEmpty()) {
                        socket->write(response);
                        // Closes only after the bytes just written have gone out.
                        socket->disconnectFromHost();
                    }
                });
            }
        });
        // With no port given, the system picks a free one; url() reads it back, so listening has
        // to come first.
        m_server.listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/feed.json").arg(m_server.serverPort()); }
    static QByteArray http(int status, const QByteArray &body) {
        return "HTTP/1.1 " + QByteArray::number(status) +
               " X\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};
