// Both HTTP clients of the video upload against a peer on loopback that
// answers with no end: a body, chunks, trailers or header fields that keep
// coming as fast as the socket takes them, or a status line, interim answers,
// fields, a body or trailers trickled a byte at a time. Every request ends
// with a failure within its bound, and the process's memory hardly grows.
#include "cloud/HttpUploadConnection.h"
#include "cloud/WorkerHttp.h"
#include "testing/ProcessMemory.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtTest>

namespace {

// How the peer answers once a request is in: `head` at once, then `unit`
// over and over, whole whenever the socket has room (intervalMs 0) or one
// byte every intervalMs.
struct Shape {
    QByteArray head;
    QByteArray unit;
    int intervalMs = 0;
};

// Serves one shape on its own thread, so that it keeps writing while the
// client under test blocks its thread.
class HostilePeer : public QObject {
public:
    explicit HostilePeer(Shape shape) : m_shape(std::move(shape)) {
        moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_server = new QTcpServer(this);
                m_server->listen(QHostAddress::LocalHost);
                connect(m_server, &QTcpServer::newConnection, this, [this] {
                    while (QTcpSocket *socket = m_server->nextPendingConnection()) serve(socket);
                });
                m_port = m_server->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~HostilePeer() override {
        QMetaObject::invokeMethod(
            this, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/files/1").arg(m_port)); }

private:
    void serve(QTcpSocket *socket) {
        socket->setParent(m_server);
        auto *received = new QByteArray;
        connect(socket, &QObject::destroyed, socket, [received] { delete received; });
        connect(socket, &QIODevice::readyRead, socket, [this, socket, received] {
            *received += socket->readAll();
            const qsizetype end = received->indexOf("\r\n\r\n");
            if (end < 0 || socket->property("answering").toBool()) return;
            const qsizetype lengthAt = received->indexOf("Content-Length: ");
            const qint64 length = lengthAt < 0 ? 0 : received->mid(lengthAt + 16, 12).split('\r')[0].toLongLong();
            if (received->size() - (end + 4) < length) return;
            socket->setProperty("answering", true);
            socket->write(m_shape.head);
            answer(socket);
        });
    }
    void answer(QTcpSocket *socket) {
        if (m_shape.intervalMs == 0) {
            auto flood = [socket, unit = m_shape.unit] {
                while (socket->bytesToWrite() < 1024 * 1024) socket->write(unit);
            };
            connect(socket, &QIODevice::bytesWritten, socket, flood);
            flood();
            return;
        }
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket, unit = m_shape.unit, at = qsizetype(0)]() mutable {
            socket->write(unit.mid(at, 1));
            at = (at + 1) % unit.size();
        });
        timer->start(m_shape.intervalMs);
    }

    Shape m_shape;
    QThread m_thread;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
};

const QByteArray kFlood(64 * 1024, 'a');

}  // namespace

Q_DECLARE_METATYPE(Shape)

class TestHostileAnswers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void endsEveryEndlessAnswer_data();
    void endsEveryEndlessAnswer();
};

void TestHostileAnswers::endsEveryEndlessAnswer_data() {
    QTest::addColumn<bool>("chunkConnection");  // HttpUploadConnection (PATCH), else WorkerHttp (POST)
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<bool>("paceChecked");
    QTest::addColumn<QString>("ending");  // tooLarge, timedOut, tooSlow, refused

    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    const QByteArray chunk = "10000\r\n" + kFlood + "\r\n";
    const QByteArray longLength = ok + "Content-Length: 999999999999\r\n\r\n";
    const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
    // Both clients read answers with the same reader; each is asked once,
    // a PATCH with its body from a device and a POST with one in memory.
    for (const bool own : {true, false}) {
        const char *client = own ? "PATCH" : "POST";
        QTest::addRow("%s: endless body of a length", client)
            << own << Shape{longLength, kFlood} << false << "tooLarge";
        QTest::addRow("%s: endless chunks", client) << own << Shape{chunked, chunk} << false << "tooLarge";
        QTest::addRow("%s: endless body until the close", client)
            << own << Shape{ok + "\r\n", kFlood} << false << "tooLarge";
        // Slow enough for the pace floor, fast enough for the idle limit:
        // only the whole exchange's deadline ends these.
        QTest::addRow("%s: trickled body", client) << own << Shape{longLength, "a", 20} << false << "timedOut";
        QTest::addRow("%s: trickled fields", client) << own << Shape{ok, "X-Pad: a\r\n", 20} << false << "timedOut";
        QTest::addRow("%s: trickled interim answers", client) << own << Shape{{}, interim, 20} << false << "timedOut";
        // The answer is whole only after its trailers, read within the deadline.
        QTest::addRow("%s: trickled trailers", client)
            << own << Shape{chunked + "1\r\na\r\n0\r\n", "T: v\r\n", 20} << false << "timedOut";
        // The reader refuses these at its caps.
        QTest::addRow("%s: endless trailers", client)
            << own << Shape{chunked + "0\r\n", "Trailer-Pad: a\r\n"} << false << "tooLarge";
        QTest::addRow("%s: endless fields", client) << own << Shape{ok, "X-Pad: a\r\n"} << false << "refused";
        QTest::addRow("%s: endless interim answers", client) << own << Shape{{}, interim} << false << "refused";
        // With the pace floor on, a trickled status line is too slow.
        QTest::addRow("%s: trickled status line, pace checked", client)
            << own << Shape{{}, "HTTP/1.1 ", 20} << true << "tooSlow";
    }
}

void TestHostileAnswers::endsEveryEndlessAnswer() {
    QFETCH(bool, chunkConnection);
    QFETCH(Shape, shape);
    QFETCH(bool, paceChecked);
    QFETCH(QString, ending);
    HostilePeer peer(shape);
    // The pace floor: 64 KiB a second over each second, or off (a window of
    // 0); the whole answer within 2 s of the body being sent, or a minute
    // when the pace floor is what the row checks.
    const WorkerHttp::ProgressDeadline deadline{64 * 1024, paceChecked ? 1000 : 0, paceChecked ? 60000 : 2000};
    const qint64 residentBefore = ProcessMemory::residentBytes();
    QElapsedTimer timer;
    timer.start();
    WorkerHttp::Reply reply;
    const QByteArray bytes(100 * 1024, 'v');
    if (chunkConnection) {
        HttpUploadConnection connection(30000);
        connection.setProgressDeadline(deadline);
        QBuffer body;
        body.setData(bytes);
        body.open(QIODevice::ReadOnly);
        reply = connection.send(peer.url(), "PATCH", {{"Upload-Offset", "0"}}, &body, bytes.size());
    } else {
        WorkerHttp http(30000);
        http.setProgressDeadline(deadline);
        reply = http.send(peer.url(), "POST", {{"Content-Type", "application/x-www-form-urlencoded"}}, &bytes);
        http.release();
    }
    const qint64 growth = ProcessMemory::residentBytes() - residentBefore;
    qInfo("ended after %lld ms; resident memory grew by %lld KiB", timer.elapsed(), growth / 1024);

    QVERIFY(!reply.isSuccess());
    QVERIFY(reply.body.isEmpty());
    if (ending == QLatin1String("tooLarge") && reply.timedOut) {
        // On starved cores (the sanitizers on a busy machine) the bound of
        // the whole exchange can come before this thread has read past the
        // cap: the endless answer still ended, at that bound and no sooner.
        QVERIFY2(timer.elapsed() >= deadline.answerMs, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(reply.networkError, int(QNetworkReply::TimeoutError));
    } else if (ending == QLatin1String("tooLarge")) {
        QVERIFY(reply.tooLarge);
        QCOMPARE(reply.status, 200);
    } else if (ending == QLatin1String("timedOut")) {
        QVERIFY(reply.timedOut);
        QCOMPARE(reply.networkError, int(QNetworkReply::TimeoutError));
    } else if (ending == QLatin1String("tooSlow")) {
        QVERIFY(reply.tooSlow);
    } else {
        QCOMPARE(reply.status, 0);
        QCOMPARE(reply.networkError, int(QNetworkReply::ProtocolFailure));
    }
    if (ProcessMemory::kFiguresHold) QVERIFY2(growth < 64 * 1024 * 1024, qPrintable(QString::number(growth)));
    // Not a timing assertion: an endless answer that is not cut off would
    // still be running when the test's own limit ends it.
}

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestHostileAnswers)
#include "tst_hostile_answers.moc"
