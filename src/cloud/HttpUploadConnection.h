#pragma once

#include "cloud/WorkerHttp.h"

#include <QByteArray>
#include <QMutex>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class QIODevice;
class QTcpSocket;
class SocketRelay;

// Blocking HTTP/1.1 on a worker thread: the body is read from a device
// piece by piece straight into one socket of the calling thread, which stays
// open between requests to the same origin, and the answer is read by
// HttpResponseReader within its caps. WorkerHttp sends small bodies with it.
//
// Qt's network manager moves an upload body to its own network thread in
// 16 KiB pieces, each a copy and a round trip between the two threads; for
// a video of a gigabyte that is most of the transfer's cost. Here the
// socket lives on the thread that reads the file, as in a command-line
// client.
//
// It keeps WorkerHttp's rules: no redirect is followed, a request ends
// after the idle limit without any byte moving or when its pace stays under
// the progress deadline's floor for a whole window, at most `maxReplyBytes`
// of the answer are kept, and abort() from any thread ends the request in
// flight and every later one. https verifies the peer as Qt does by default.
class HttpUploadConnection {
public:
    explicit HttpUploadConnection(int idleTimeoutMs);
    ~HttpUploadConnection();
    HttpUploadConnection(const HttpUploadConnection &) = delete;
    HttpUploadConnection &operator=(const HttpUploadConnection &) = delete;

    // Sends `verb` to `url` with the `bodyLength` bytes that `body` delivers
    // from its current position. A body that fails or ends early ends the
    // request (Reply::bodyUnreadable) and the connection with it. A
    // connection kept from an earlier request that turns out to be closed
    // before any answer came is replaced once, the body read again from
    // where it started.
    WorkerHttp::Reply send(const QUrl &url, const QByteArray &verb, const WorkerHttp::Headers &headers, QIODevice *body,
                           qint64 bodyLength, qint64 maxReplyBytes = 1 << 20);
    void abort();
    void setUploadProgress(std::function<void(qint64 sent)> callback) { m_uploadProgress = std::move(callback); }
    void setProgressDeadline(WorkerHttp::ProgressDeadline deadline) { m_deadline = deadline; }
    // Closes the connection (on the thread that used it).
    void release();

    // The request line and header fields; nullopt when a name or value
    // holds a line break or NUL, which would smuggle in fields of its own.
    static std::optional<QByteArray> requestHead(const QUrl &url, const QByteArray &verb,
                                                 const WorkerHttp::Headers &headers, qint64 bodyLength);
    // QNetworkReply's error for a socket's, so that callers describe both
    // transports' failures alike.
    static int networkErrorOf(int socketError);

private:
    struct Exchange;
    bool connectTo(const QUrl &url);
    void exchange(Exchange &x);
    void drop();

    int m_idleTimeoutMs;
    WorkerHttp::ProgressDeadline m_deadline;
    std::function<void(qint64)> m_uploadProgress;
    std::unique_ptr<QTcpSocket> m_socket;
    std::unique_ptr<SocketRelay> m_relay;
    QString m_origin;  // scheme://host:port of m_socket
    mutable QMutex m_mutex;
    bool m_aborted = false;
};
