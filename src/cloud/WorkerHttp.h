#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <memory>
#include <optional>

class HttpUploadConnection;

// Blocking HTTP for a worker thread, for requests whose body is small and
// in memory: send() runs one request on a connection of the calling thread
// and waits in a local event loop until it ends. The connection is opened
// by the first send() and must be closed by release() on that same thread.
//
// The answer is read by our own reader (see HttpUploadConnection), not by
// Qt's network manager: that one reads chunked answers on its own thread
// with no regard for a read-buffer size, so a peer that never ends its
// answer could fill memory before our cap was checked.
//
// Requests follow no redirect (a redirect would carry the grant or key
// wherever it points), end after `idleTimeoutMs` without any bytes moving,
// and end (tooLarge) once the answer passes `maxReplyBytes`: the connection
// is dropped, not drained. A request whose bytes (sent and received
// together, every byte of the answer counted) keep moving slower than the
// progress deadline's floor for a whole window ends too (`tooSlow`): a
// server that trickles a byte now and then never lets the idle limit fire.
//
// abort() may be called from any thread: the request in flight ends at once
// and every later send() fails without going out.
class WorkerHttp {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    struct Reply {
        int status = 0;        // 0: no HTTP answer
        int networkError = 0;  // QNetworkReply::NetworkError
        QByteArray body;
        bool tooLarge = false;
        bool aborted = false;
        bool tooSlow = false;   // ended by the progress deadline
        bool timedOut = false;  // ended by the whole exchange's deadline or the idle limit (networkError: timeout)
        bool bodyUnreadable = false;  // a streamed body's source failed before its end
        QList<QPair<QByteArray, QByteArray>> headers;

        // The first header of that name (case-insensitive), if any.
        std::optional<QByteArray> header(const QByteArray &name) const;
        // A reply cut off by a deadline or its cap is no success, whatever
        // its status.
        bool isSuccess() const { return !tooSlow && !tooLarge && !timedOut && status >= 200 && status <= 299; }
    };

    // Fewer than `minBytesPerSecond` moved during any `windowMs` ends the
    // request. The defaults allow a minute at under 1 KiB/s.
    //
    // Whatever the pace, the answer must be whole within `answerMs` of the
    // request's body being sent (or of the answer's first byte, if the peer
    // answers early): a peer that never ends its answer, or keeps it coming
    // just fast enough, is cut off there (a timeout).
    struct ProgressDeadline {
        qint64 minBytesPerSecond = 1024;
        int windowMs = 60000;
        int answerMs = 120000;

        qint64 bytesPerWindow() const { return minBytesPerSecond * windowMs / 1000; }
        bool isActive() const { return windowMs > 0 && bytesPerWindow() > 0; }
    };

    explicit WorkerHttp(int idleTimeoutMs = 60000);
    ~WorkerHttp();
    WorkerHttp(const WorkerHttp &) = delete;
    WorkerHttp &operator=(const WorkerHttp &) = delete;

    // `verb` is "HEAD", "POST", "PATCH", …; `body` null sends none.
    Reply send(const QUrl &url, const QByteArray &verb, const Headers &headers, const QByteArray *body,
               qint64 maxReplyBytes = 1 << 20);
    void abort();
    // Before send(), on the sending thread (tests use a short window).
    void setProgressDeadline(ProgressDeadline deadline);
    // Closes the connection (on the thread that used it).
    void release();

private:
    std::unique_ptr<HttpUploadConnection> m_connection;
};
