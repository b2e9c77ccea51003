#include "cloud/HttpUploadConnection.h"

#include "cloud/HttpResponseReader.h"
#include "cloud/SocketRelay.h"
#include "cloud/TransferPace.h"

#include <QEventLoop>
#include <QIODevice>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

// The body goes out in pieces of this size, and the socket is fed while
// less than kHighWater waits in its buffer: enough to keep the kernel's
// send buffer full between two turns of the event loop, little memory.
constexpr qint64 kPiece = 256 * 1024;
constexpr qint64 kHighWater = 1024 * 1024;

bool safeField(const QByteArray &text) {
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

}  // namespace

struct HttpUploadConnection::Exchange {
    QByteArray head;
    QIODevice *body = nullptr;
    qint64 bodyLength = 0;
    HttpResponseReader reader;
    qint64 handed = 0;  // body bytes written into the socket
    bool aborted = false;
    bool timedOut = false;
    bool tooSlow = false;
    bool unreadable = false;
    bool socketFailed = false;

    Exchange(bool headRequest, qint64 maxReplyBytes) : reader(headRequest, maxReplyBytes) {}
};

HttpUploadConnection::HttpUploadConnection(int idleTimeoutMs) : m_idleTimeoutMs(idleTimeoutMs) {}

HttpUploadConnection::~HttpUploadConnection() {
    drop();
}

void HttpUploadConnection::release() {
    drop();
}

void HttpUploadConnection::drop() {
    QMutexLocker lock(&m_mutex);
    m_relay.reset();
    if (m_socket) m_socket->abort();
    m_socket.reset();
    m_origin.clear();
}

void HttpUploadConnection::abort() {
    QMutexLocker lock(&m_mutex);
    m_aborted = true;
    // Run on the socket's thread, inside the exchange's event loop.
    if (m_relay) QMetaObject::invokeMethod(m_relay.get(), "requestAbort", Qt::QueuedConnection);
}

std::optional<QByteArray> HttpUploadConnection::requestHead(const QUrl &url, const QByteArray &verb,
                                                            const WorkerHttp::Headers &headers, qint64 bodyLength) {
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    const QByteArray host = url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1();
    if (!safeField(verb) || verb.contains(' ') || !safeField(target) || host.isEmpty()) return std::nullopt;

    QByteArray head = verb + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto &[name, value] : headers) {
        if (name.isEmpty() || !safeField(name) || name.contains(':') || !safeField(value)) return std::nullopt;
        head += name + ": " + value + "\r\n";
    }
    // As Qt's network manager sends them: the host sees the same request.
    head += "Content-Length: " + QByteArray::number(bodyLength) + "\r\nConnection: Keep-Alive\r\n";
    head += "User-Agent: Mozilla/5.0\r\n\r\n";
    return head;
}

int HttpUploadConnection::networkErrorOf(int socketError) {
    switch (QAbstractSocket::SocketError(socketError)) {
        case QAbstractSocket::ConnectionRefusedError:
            return QNetworkReply::ConnectionRefusedError;
        case QAbstractSocket::RemoteHostClosedError:
            return QNetworkReply::RemoteHostClosedError;
        case QAbstractSocket::HostNotFoundError:
            return QNetworkReply::HostNotFoundError;
        case QAbstractSocket::SocketTimeoutError:
            return QNetworkReply::TimeoutError;
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInvalidUserDataError:
        case QAbstractSocket::SslInternalError:
            return QNetworkReply::SslHandshakeFailedError;
        case QAbstractSocket::ProxyAuthenticationRequiredError:
            return QNetworkReply::ProxyAuthenticationRequiredError;
        case QAbstractSocket::ProxyConnectionRefusedError:
            return QNetworkReply::ProxyConnectionRefusedError;
        case QAbstractSocket::ProxyConnectionClosedError:
            return QNetworkReply::ProxyConnectionClosedError;
        case QAbstractSocket::ProxyConnectionTimeoutError:
            return QNetworkReply::ProxyTimeoutError;
        case QAbstractSocket::ProxyNotFoundError:
            return QNetworkReply::ProxyNotFoundError;
        case QAbstractSocket::ProxyProtocolError:
            return QNetworkReply::UnknownProxyError;
        default:
            return QNetworkReply::UnknownNetworkError;
    }
}

// Opens a connection to the URL's origin unless the one kept from the last
// request still stands; true when it reuses that one.
bool HttpUploadConnection::connectTo(const QUrl &url) {
    const bool secure = url.scheme() == QLatin1String("https");
    const int port = url.port(secure ? 443 : 80);
    const QString origin = url.scheme() + QStringLiteral("://") + url.host() + ':' + QString::number(port);
    if (m_socket && m_origin == origin && m_socket->state() == QAbstractSocket::ConnectedState) {
        // A close by the peer while no request was out shows when the socket
        // looks: then, or with bytes nobody asked for, it is not reused.
        m_socket->waitForReadyRead(0);
        if (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0) return true;
    }
    drop();
    std::unique_ptr<QTcpSocket> socket;
    if (secure) {
        auto ssl = std::make_unique<QSslSocket>();
        ssl->connectToHostEncrypted(url.host(), quint16(port));
        socket = std::move(ssl);
    } else {
        socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(url.host(), quint16(port));
    }
    // Bytes beyond this wait in the kernel until read: a peer that floods
    // its answer fills no memory of ours.
    socket->setReadBufferSize(kHighWater);
    QMutexLocker lock(&m_mutex);
    m_relay = std::make_unique<SocketRelay>(socket.get());
    m_socket = std::move(socket);
    m_origin = origin;
    return false;
}

WorkerHttp::Reply HttpUploadConnection::send(const QUrl &url, const QByteArray &verb,
                                             const WorkerHttp::Headers &headers, QIODevice *body, qint64 bodyLength,
                                             qint64 maxReplyBytes) {
    WorkerHttp::Reply out;
    const auto head = requestHead(url, verb, headers, bodyLength);
    const bool known = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
    if (!head || !known || !body) {
        out.networkError = known ? int(QNetworkReply::ProtocolFailure) : int(QNetworkReply::ProtocolUnknownError);
        return out;
    }
    const qint64 start = body->pos();
    for (int attempt = 0;; ++attempt) {
        {
            QMutexLocker lock(&m_mutex);
            if (m_aborted) {
                out.aborted = true;
                out.networkError = int(QNetworkReply::OperationCanceledError);
                return out;
            }
        }
        const bool reused = connectTo(url);
        Exchange x(verb == "HEAD", maxReplyBytes);
        x.head = *head;
        x.body = body;
        x.bodyLength = bodyLength;
        if (attempt > 0 && !body->seek(start)) x.unreadable = true;
        if (!x.unreadable) exchange(x);
        // The kept connection had gone stale: once more on a new one.
        if (reused && attempt == 0 && x.socketFailed && !x.reader.started()) continue;

        out.bodyUnreadable = x.unreadable;
        out.tooSlow = x.tooSlow;
        out.aborted = x.aborted;
        out.timedOut = x.timedOut && !x.reader.isComplete();
        if (x.reader.isComplete() || (x.reader.tooLarge() && x.reader.status() != 0)) {
            // Past its cap an answer is the service's fault: its status and
            // fields stand, its body does not.
            out.status = x.reader.status();
            out.headers = x.reader.headers();
            out.tooLarge = x.reader.tooLarge();
            if (!out.tooLarge) out.body = x.reader.body();
        } else if (x.aborted || x.tooSlow) {
            out.networkError = int(QNetworkReply::OperationCanceledError);
        } else if (x.timedOut) {
            out.networkError = int(QNetworkReply::TimeoutError);
        } else if (x.reader.hasError()) {
            out.networkError = int(QNetworkReply::ProtocolFailure);
        } else if (x.socketFailed) {
            out.networkError = networkErrorOf(int(m_socket->error()));
        } else {
            out.networkError = int(QNetworkReply::UnknownNetworkError);
        }
        // Only a whole exchange leaves the connection fit for the next one.
        const bool whole = x.reader.isComplete() && x.handed == bodyLength && !x.aborted && !x.tooSlow &&
                           m_socket->bytesToWrite() == 0;
        if (!whole || !x.reader.keepAlive()) drop();
        return out;
    }
}

void HttpUploadConnection::exchange(Exchange &x) {
    QTcpSocket *socket = m_socket.get();
    QEventLoop loop;
    // The context of this exchange's connections: they end with it.
    QObject context;
    bool ended = false;
    auto end = [&] {
        ended = true;
        loop.quit();
    };
    QTimer idle;
    idle.setSingleShot(true);
    QObject::connect(&idle, &QTimer::timeout, &context, [&] {
        x.timedOut = true;
        end();
    });
    auto moved = [&] {
        if (m_idleTimeoutMs > 0) idle.start(m_idleTimeoutMs);
    };
    auto bodySent = [&] {
        const qint64 sent = x.head.size() + x.handed - socket->bytesToWrite();
        return std::clamp<qint64>(sent - x.head.size(), 0, x.bodyLength);
    };

    QByteArray piece(std::min(kPiece, std::max<qint64>(x.bodyLength, 1)), Qt::Uninitialized);
    auto pump = [&] {
        while (!ended && x.handed < x.bodyLength && socket->bytesToWrite() < kHighWater) {
            const qint64 got = x.body->read(piece.data(), std::min<qint64>(piece.size(), x.bodyLength - x.handed));
            if (got <= 0) {
                x.unreadable = true;
                end();
                return;
            }
            socket->write(piece.constData(), got);
            x.handed += got;
        }
    };
    // The whole answer's deadline runs from the moment the body is out (or
    // the answer began, if the peer answers early).
    QTimer answerDeadline;
    answerDeadline.setSingleShot(true);
    QObject::connect(&answerDeadline, &QTimer::timeout, &context, [&] {
        x.timedOut = true;
        end();
    });
    auto awaitAnswer = [&] {
        if (m_deadline.answerMs > 0 && !answerDeadline.isActive()) answerDeadline.start(m_deadline.answerMs);
    };
    auto take = [&] {
        // At most the socket's read buffer: the reader refuses an answer
        // past its cap, so memory stays bounded however long the peer goes on.
        const QByteArray bytes = socket->readAll();
        if (!bytes.isEmpty()) {
            moved();
            awaitAnswer();
        }
        x.reader.feed(bytes);
        if (x.reader.isComplete() || x.reader.hasError()) end();
    };
    QObject::connect(socket, &QIODevice::bytesWritten, &context, [&] {
        moved();
        pump();
        if (x.handed == x.bodyLength && socket->bytesToWrite() == 0) awaitAnswer();
        if (m_uploadProgress) m_uploadProgress(bodySent());
    });
    QObject::connect(socket, &QIODevice::readyRead, &context, take);
    m_relay->failed = [&] {
        if (ended) return;
        take();
        if (ended) return;
        // A close ends an answer that runs until the close, or the exchange.
        if (socket->state() != QAbstractSocket::ConnectedState && x.reader.started()) x.reader.endOfStream();
        x.socketFailed = !x.reader.isComplete();
        end();
    };
    m_relay->abortRequested = [&] {
        x.aborted = true;
        end();
    };

    QTimer deadline;
    TransferPace pace(m_deadline.bytesPerWindow());
    QObject::connect(&deadline, &QTimer::timeout, &context, [&] {
        // Every byte of the answer counts, not only its body's: a status
        // line or header section that trickles is as slow as a body.
        if (pace.windowEnded(bodySent(), x.bodyLength, x.reader.answerBytes())) {
            x.tooSlow = true;
            end();
        }
    });
    if (m_deadline.isActive()) deadline.start(m_deadline.windowMs);

    {
        // An abort() that came before the relay existed was seen by send().
        QMutexLocker lock(&m_mutex);
        if (m_aborted) x.aborted = true;
    }
    if (!x.aborted) {
        moved();
        socket->write(x.head);
        pump();
        if (x.bodyLength == 0) awaitAnswer();
        // Bytes already waiting (an early answer) are read at once.
        if (!ended && socket->bytesAvailable() > 0) take();
        if (!ended && socket->state() == QAbstractSocket::UnconnectedState) m_relay->failed();
        if (!ended) loop.exec();
    }
    m_relay->failed = {};
    m_relay->abortRequested = {};
}
