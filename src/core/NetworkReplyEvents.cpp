/*
 * Creates a network manager on demand and forwards a reply's signals to plain callbacks. Each
 * connecting function makes one relay as a child of the reply, fills in the callback for its
 * signal and connects the matching slot. The relay ends with the reply or through disconnect().
 */
#include "core/NetworkReplyEvents.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

OnDemandNetworkAccess::OnDemandNetworkAccess() = default;
OnDemandNetworkAccess::~OnDemandNetworkAccess() = default;

QNetworkAccessManager &OnDemandNetworkAccess::get() {
    // After reset() the next call makes a new manager, so references from earlier calls must not
    // be kept across a reset.
    if (!m_manager) m_manager = std::make_unique<QNetworkAccessManager>();
    return *m_manager;
}

void OnDemandNetworkAccess::reset() {
    m_manager.reset();
}

// The reply owns the relay; the context is only watched, and the QPointer turns null when it is
// destroyed.
NetworkReplyRelay::NetworkReplyRelay(QNetworkReply *reply, QObject *context) : QObject(reply), m_context(context) {}

void NetworkReplyRelay::relayFinished() {
    if (m_context && finished) finished();
}

void NetworkReplyRelay::relayProgress(qint64 done, qint64 total) {
    if (m_context && progress) progress(done, total);
}

void NetworkReplyRelay::relayRedirected(const QUrl &target) {
    if (m_context && redirected) redirected(target);
}

namespace NetworkReplyEvents {
void onFinished(QNetworkReply *reply, QObject *context, std::function<void()> callback) {
    auto *relay = new NetworkReplyRelay(reply, context);
    relay->finished = std::move(callback);
    // Signatures given as strings are matched at run time: a misspelt one still compiles, but the
    // callback is then never called.
    QObject::connect(reply, SIGNAL(finished()), relay, SLOT(relayFinished()));
}

void onUploadProgress(QNetworkReply *reply, QObject *context, std::function<void(qint64, qint64)> callback) {
    auto *relay = new NetworkReplyRelay(reply, context);
    relay->progress = std::move(callback);
    QObject::connect(reply, SIGNAL(uploadProgress(qint64, qint64)), relay, SLOT(relayProgress(qint64, qint64)));
}

void onDownloadProgress(QNetworkReply *reply, QObject *context, std::function<void(qint64, qint64)> callback) {
    auto *relay = new NetworkReplyRelay(reply, context);
    relay->progress = std::move(callback);
    QObject::connect(reply, SIGNAL(downloadProgress(qint64, qint64)), relay, SLOT(relayProgress(qint64, qint64)));
}

void onRedirected(QNetworkReply *reply, QObject *context, std::function<void(const QUrl &)> callback) {
    auto *relay = new NetworkReplyRelay(reply, context);
    relay->redirected = std::move(callback);
    QObject::connect(reply, SIGNAL(redirected(QUrl)), relay, SLOT(relayRedirected(QUrl)));
}

void disconnect(QNetworkReply *reply, QObject *context) {
    // findChildren returns its own list, so deleting relays does not disturb the loop.
    for (NetworkReplyRelay *relay : reply->findChildren<NetworkReplyRelay *>(Qt::FindDirectChildrenOnly)) {
        if (relay->context() == context) delete relay;
    }
}

}  // namespace NetworkReplyEvents
