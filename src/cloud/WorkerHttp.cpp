/*
 * Adapts an in-memory body to the streaming connection, which does the transfer and enforces the
 * limits; the other calls pass straight through to it.
 */
#include "cloud/WorkerHttp.h"

#include "cloud/HttpUploadConnection.h"

#include <QBuffer>

std::optional<QByteArray> WorkerHttp::Reply::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        // With a repeated header the earliest in the list wins.
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return std::nullopt;
}

WorkerHttp::WorkerHttp(int idleTimeoutMs) : m_connection(std::make_unique<HttpUploadConnection>(idleTimeoutMs)) {}

WorkerHttp::~WorkerHttp() = default;

void WorkerHttp::release() {
    m_connection->release();
}

void WorkerHttp::abort() {
    m_connection->abort();
}

void WorkerHttp::setProgressDeadline(ProgressDeadline deadline) {
    m_connection->setProgressDeadline(deadline);
}

WorkerHttp::Reply WorkerHttp::send(const QUrl &url, const QByteArray &verb, const Headers &headers,
                                   const QByteArray *body, qint64 maxReplyBytes) {
    // The buffer can live on the stack because send() blocks until the request ends. Without a
    // body it stays empty and its size is 0.
    QBuffer source;
    if (body) source.setData(*body);
    source.open(QIODevice::ReadOnly);
    return m_connection->send(url, verb, headers, &source, source.size(), maxReplyBytes);
}
