#include "cloud/WorkerHttp.h"

#include <QEventLoop>
#include <QMutexLocker>
#include "cloud/TransferPace.h"
#include "core/NetworkReplyEvents.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <limits>

namespace {
constexpr qint64 kReadBufferBytes = 256 * 1024;
}  // namespace

std::optional<QByteArray> WorkerHttp::Reply::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return std::nullopt;
}

WorkerHttp::WorkerHttp(int idleTimeoutMs) : m_idleTimeoutMs(idleTimeoutMs) {}

WorkerHttp::~WorkerHttp() = default;

void WorkerHttp::release() {
    m_network.reset();
}

void WorkerHttp::abort() {
    QMutexLocker lock(&m_mutex);
    m_aborted = true;
    // Posted to the reply's own thread, whose local event loop runs it; the
    // reply is only deleted after it was taken out of m_current under the
    // same lock, so the pointer is alive here.
    if (QNetworkReply *reply = m_current.data()) {
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }
}

bool WorkerHttp::isAborted() const {
    QMutexLocker lock(&m_mutex);
    return m_aborted;
}

WorkerHttp::Reply WorkerHttp::send(const QUrl &url, const QByteArray &verb, const Headers &headers,
                                   const QByteArray *body, qint64 maxReplyBytes) {
    Reply out;
    if (!m_network) m_network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(m_idleTimeoutMs);
    for (const auto &[name, value] : headers) request.setRawHeader(name, value);

    QNetworkReply *reply = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        if (m_aborted) {
            out.aborted = true;
            out.networkError = int(QNetworkReply::OperationCanceledError);
            return out;
        }
        if (verb == "HEAD") {
            reply = m_network->head(request);
        } else if (body) {
            reply = m_network->sendCustomRequest(request, verb, *body);
        } else {
            reply = m_network->sendCustomRequest(request, verb);
        }
        m_current = reply;
    }

    // Qt buffers at most this much of the reply ahead of our reads.
    reply->setReadBufferSize(kReadBufferBytes);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&out, reply, maxReplyBytes] {
        if (out.tooLarge) return;
        out.body += reply->read(maxReplyBytes + 1 - out.body.size());
        // Past the cap the reply is refused at once: reading on would never
        // end with a peer whose answer does not.
        if (out.body.size() > maxReplyBytes) {
            out.tooLarge = true;
            out.body.clear();
            reply->abort();
        }
    });
    NetworkReplyEvents::onFinished(reply, &loop, [&loop] { loop.quit(); });

    // The progress deadline, while a body is moving: the request's own on
    // its way out, or the reply's once its first byte came. Waiting between
    // the two (the server at work) is the idle limit's to judge. Each full
    // window of moving must carry its share of bytes.
    qint64 sent = 0;
    qint64 sendTotal = 0;
    qint64 received = 0;
    NetworkReplyEvents::onUploadProgress(reply, reply, [&](qint64 done, qint64 total) {
        sent = done;
        sendTotal = total;
    });
    NetworkReplyEvents::onDownloadProgress(reply, reply, [&received](qint64 done, qint64) { received = done; });
    QTimer deadline;
    TransferPace pace(m_deadline.bytesPerWindow());
    QObject::connect(&deadline, &QTimer::timeout, reply, [&, reply] {
        if (pace.windowEnded(sent, sendTotal, received) && !reply->isFinished()) {
            out.tooSlow = true;
            reply->abort();
        }
    });
    if (m_deadline.isActive()) deadline.start(m_deadline.windowMs);

    // The whole exchange's bound, whatever the pace: the body's time at the
    // floor's pace and then the answer's. Status lines and fields that
    // trickle show in no progress signal; this ends them too.
    QTimer whole;
    whole.setSingleShot(true);
    QObject::connect(&whole, &QTimer::timeout, reply, [&out, reply] {
        if (reply->isFinished()) return;
        out.timedOut = true;
        reply->abort();
    });
    if (m_deadline.answerMs > 0) {
        const qint64 bodyMs =
            body && m_deadline.minBytesPerSecond > 0 ? qint64(body->size()) * 1000 / m_deadline.minBytesPerSecond : 0;
        whole.start(int(std::min<qint64>(m_deadline.answerMs + bodyMs, std::numeric_limits<int>::max())));
    }

    if (!reply->isFinished()) loop.exec();
    deadline.stop();
    whole.stop();

    // A reply cut off by the deadline has no body to speak of.
    if (out.timedOut) out.body.clear();
    if (!out.tooLarge && !out.timedOut && reply->isOpen()) {
        out.body += reply->read(maxReplyBytes + 1 - out.body.size());
        if (out.body.size() > maxReplyBytes) {
            out.tooLarge = true;
            out.body.clear();
        }
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    out.status = status.isValid() ? status.toInt() : 0;
    out.networkError = out.timedOut ? int(QNetworkReply::TimeoutError) : int(reply->error());
    out.headers = reply->rawHeaderPairs();
    {
        QMutexLocker lock(&m_mutex);
        m_current = nullptr;
        out.aborted = m_aborted && reply->error() == QNetworkReply::OperationCanceledError;
    }
    delete reply;
    return out;
}
