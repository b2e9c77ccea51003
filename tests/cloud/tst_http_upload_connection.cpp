// The video chunks' connection against a scripted peer on loopback: the
// request as it goes out, a kept connection that the peer closed while idle,
// an answer that comes before the body is through, a body source that runs
// dry, and fields that would smuggle in lines of their own.
#include "cloud/HttpUploadConnection.h"

#include <QBuffer>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <functional>

namespace {

// A peer that hands every request's bytes to `answer`, which may write an
// answer and close; runs on the test's thread, served by the connection's
// own event loop while it waits.
class ScriptedPeer : public QObject {
public:
    // (socket, bytes received on it so far, connection number)
    std::function<void(QTcpSocket *, const QByteArray &, int)> answer;
    int connections = 0;

    ScriptedPeer() {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                const int number = ++connections;
                auto *received = new QByteArray;
                connect(socket, &QObject::destroyed, this, [received] { delete received; });
                connect(socket, &QIODevice::readyRead, this, [this, socket, received, number] {
                    *received += socket->readAll();
                    answer(socket, *received, number);
                });
            }
        });
    }
    QUrl url(const QString &path = QStringLiteral("/files/1")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

private:
    QTcpServer m_server;
};

// The bytes of one request once its head and `bodyBytes` of body are in.
bool requestDone(const QByteArray &received, qint64 bodyBytes) {
    const qsizetype end = received.indexOf("\r\n\r\n");
    return end >= 0 && received.size() - (end + 4) >= bodyBytes;
}

const QByteArray kNoContent = "HTTP/1.1 204 No Content\r\nUpload-Offset: 5\r\n\r\n";

}  // namespace

class TestHttpUploadConnection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sendsTheRequestAndKeepsTheConnection();
    void replacesAConnectionClosedWhileIdle();
    void takesAnAnswerThatComesBeforeTheBody();
    void bodyThatRunsDryEndsTheRequest();
    void refusesFieldsWithLineBreaks_data();
    void refusesFieldsWithLineBreaks();
};

void TestHttpUploadConnection::sendsTheRequestAndKeepsTheConnection() {
    ScriptedPeer peer;
    QList<QByteArray> requests;
    peer.answer = [&](QTcpSocket *socket, const QByteArray &received, int) {
        if (!requestDone(received.mid(requests.size() ? requests.join().size() : 0), 5)) return;
        requests << received.mid(requests.join().size());
        socket->write(kNoContent);
    };
    HttpUploadConnection connection(10000);
    for (const QByteArray &chunk : {QByteArray("hello"), QByteArray("again")}) {
        QBuffer body;
        body.setData(chunk);
        body.open(QIODevice::ReadOnly);
        const WorkerHttp::Reply reply =
            connection.send(peer.url(), "PATCH", {{"Upload-Offset", "0"}, {"Tus-Resumable", "1.0.0"}}, &body, 5);
        QCOMPARE(reply.status, 204);
        QCOMPARE(reply.header("upload-offset").value_or(""), QByteArray("5"));
    }
    QCOMPARE(peer.connections, 1);
    QCOMPARE(requests.size(), 2);
    const QByteArray first = requests[0];
    QVERIFY2(first.startsWith("PATCH /files/1 HTTP/1.1\r\nHost: 127.0.0.1:"), first.constData());
    QVERIFY(first.contains("\r\nUpload-Offset: 0\r\nTus-Resumable: 1.0.0\r\n"));
    QVERIFY(first.contains("\r\nContent-Length: 5\r\n"));
    QVERIFY(first.endsWith("\r\n\r\nhello"));
    QVERIFY(requests[1].endsWith("\r\n\r\nagain"));
    connection.release();
}

void TestHttpUploadConnection::replacesAConnectionClosedWhileIdle() {
    ScriptedPeer peer;
    // Every connection answers one request and then closes, as a server
    // whose keep-alive time ran out between two requests.
    peer.answer = [&](QTcpSocket *socket, const QByteArray &received, int) {
        if (!requestDone(received, 5)) return;
        socket->write(kNoContent);
        socket->disconnectFromHost();
    };
    HttpUploadConnection connection(10000);
    for (int i = 0; i < 3; ++i) {
        QBuffer body;
        body.setData("12345");
        body.open(QIODevice::ReadOnly);
        const WorkerHttp::Reply reply = connection.send(peer.url(), "PATCH", {}, &body, 5);
        QCOMPARE(reply.status, 204);
        QCOMPARE(reply.networkError, 0);
    }
    QCOMPARE(peer.connections, 3);
}

void TestHttpUploadConnection::takesAnAnswerThatComesBeforeTheBody() {
    ScriptedPeer peer;
    // Refused on the head alone: the peer answers at once and only drains
    // the 64 MiB body (as a front server does before it closes).
    peer.answer = [&](QTcpSocket *socket, const QByteArray &received, int) {
        if (!received.contains("\r\n\r\n") || socket->property("answered").toBool()) return;
        socket->setProperty("answered", true);
        socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Length: 8\r\nConnection: close\r\n\r\nexpired.");
    };
    QByteArray bytes(64 * 1024 * 1024, 'x');
    QBuffer body(&bytes);
    body.open(QIODevice::ReadOnly);
    HttpUploadConnection connection(10000);
    const WorkerHttp::Reply reply = connection.send(peer.url(), "PATCH", {}, &body, bytes.size());
    QCOMPARE(reply.status, 401);
    QCOMPARE(reply.body, QByteArray("expired."));
    // It did not wait for the whole body to go out.
    QVERIFY(body.pos() < bytes.size());
}

void TestHttpUploadConnection::bodyThatRunsDryEndsTheRequest() {
    ScriptedPeer peer;
    bool answered = false;
    peer.answer = [&](QTcpSocket *socket, const QByteArray &received, int) {
        if (!requestDone(received, 100)) return;
        answered = true;
        socket->write(kNoContent);
    };
    QBuffer body;
    body.setData("only forty bytes of the hundred promised");
    body.open(QIODevice::ReadOnly);
    HttpUploadConnection connection(10000);
    const WorkerHttp::Reply reply = connection.send(peer.url(), "PATCH", {}, &body, 100);
    QVERIFY(reply.bodyUnreadable);
    QVERIFY(!reply.isSuccess());
    QVERIFY(!answered);

    // The cut connection is not used again.
    QBuffer whole;
    whole.setData(QByteArray(100, 'y'));
    whole.open(QIODevice::ReadOnly);
    QCOMPARE(connection.send(peer.url(), "PATCH", {}, &whole, 100).status, 204);
    QCOMPARE(peer.connections, 2);
}

void TestHttpUploadConnection::refusesFieldsWithLineBreaks_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("path");
    QTest::newRow("CRLF in a value") << QByteArray("VideoId") << QByteArray("v\r\nX-Injected: 1") << "/files/1";
    QTest::newRow("LF in a value") << QByteArray("VideoId") << QByteArray("v\nX: 1") << "/files/1";
    QTest::newRow("colon in a name") << QByteArray("A: b") << QByteArray("c") << "/files/1";
    QTest::newRow("NUL in a value") << QByteArray("VideoId") << QByteArray("v\0w", 3) << "/files/1";
}

void TestHttpUploadConnection::refusesFieldsWithLineBreaks() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    QFETCH(QString, path);
    ScriptedPeer peer;
    peer.answer = [](QTcpSocket *, const QByteArray &, int) {};
    QVERIFY(!HttpUploadConnection::requestHead(peer.url(path), "PATCH", {{name, value}}, 0));
    QBuffer body;
    body.open(QIODevice::ReadOnly);
    HttpUploadConnection connection(10000);
    const WorkerHttp::Reply reply = connection.send(peer.url(path), "PATCH", {{name, value}}, &body, 0);
    QCOMPARE(reply.networkError, int(QNetworkReply::ProtocolFailure));
    QCOMPARE(peer.connections, 0);
}

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestHttpUploadConnection)
#include "tst_http_upload_connection.moc"
