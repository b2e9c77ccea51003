/*
 * Runs one update check at a time: it fetches the feed address held in the settings, bounds the
 * reply by time, size and redirect target, and compares the version found with the running one. A
 * non-null m_reply means that a check is running. Each way of stopping a reply first records its
 * reason in m_abort, and finishCheck() turns that reason, the network error or the parsed feed
 * into the final status.
 */
#include "core/UpdateManager.h"

#include "core/UpdateFeed.h"
#include "support/SharedInstance.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

namespace {}

UpdateManager::UpdateManager(QSettings &store, QString currentVersion, QObject *parent)
    : QObject(parent), m_store(store), m_currentVersion(std::move(currentVersion)) {
    m_deadline.setSingleShot(true);
    // The reason is stored before abort(), because aborting finishes the reply and finishCheck()
    // reads m_abort.
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (!m_reply) return;
        m_abort = Abort::timeout;
        m_reply->abort();
    });
    refreshFeedURL();
}

// The reply's signals are disconnected before it is aborted, so its finish can't call
// finishCheck() on an object being destroyed.
UpdateManager::~UpdateManager() {
    forgetShared(this);
    if (m_reply) {
        m_reply->disconnect(this);
        NetworkReplyEvents::disconnect(m_reply, this);
        m_reply->abort();
    }
}

bool UpdateManager::canCheckForUpdates() const {
    return m_feedURL.isValid() && !m_reply;
}

QString UpdateManager::unavailableReason() const {
    return m_feedProblem;
}

// The address is cleared first, so an empty or refused setting leaves it invalid and
// canCheckForUpdates() false. A check already running goes on with the address it started with.
void UpdateManager::refreshFeedURL() {
    const QString text = m_store.value(QString::fromLatin1(kFeedURLKey)).toString().trimmed();
    m_feedURL.clear();
    if (text.isEmpty()) {
        m_feedProblem = QStringLiteral("Updates for Quibra come from your package manager.");
    } else if (const QUrl url(text, QUrl::StrictMode); !UpdateFeed::isAllowedFeedURL(url)) {
        m_feedProblem = QStringLiteral("The update feed address must start with https://.");
    } else {
        m_feedURL = url;
        m_feedProblem.clear();
    }
    setCanCheckIfChanged();
}

// Both values are read when a check starts, so a change applies from the next check.
void UpdateManager::setTimeouts(int transferTimeoutMs, int totalTimeoutMs) {
    m_transferTimeoutMs = transferTimeoutMs;
    m_totalTimeoutMs = totalTimeoutMs;
}

// Call this after changing m_feedURL or m_reply. It compares with the last announced value, so the
// signal fires only on a real change.
void UpdateManager::setCanCheckIfChanged() {
    const bool now = canCheckForUpdates();
    if (now == m_lastCanCheck) return;
    m_lastCanCheck = now;
    Q_EMIT canCheckForUpdatesChanged();
}

// From another thread this queues the same call on the manager's thread and returns before the
// status has changed. Setting the current status again emits nothing.
void UpdateManager::setStatus(UpdateCheckStatus status) {
    if (QThread::currentThread() != thread()) {
        QPointer<UpdateManager> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, status] {
                if (self) self->setStatus(status);
            },
            Qt::QueuedConnection);
        return;
    }
    if (m_status == status) return;
    m_status = status;
    Q_EMIT checkStatusChanged();
}

void UpdateManager::checkForUpdates() {
    if (!canCheckForUpdates()) return;
    // The old results are cleared before the status changes, so listeners to checkStatusChanged
    // don't see the last check's version or error.
    m_latestVersion.clear();
    m_releaseURL.clear();
    m_failureReason.clear();
    m_abort = Abort::none;
    setStatus(UpdateCheckStatus::checking);

    QNetworkRequest request(m_feedURL);
    request.setTransferTimeout(m_transferTimeoutMs);
    // Every redirect is checked against the same rule as the feed address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quibra/") + m_currentVersion);
    QNetworkReply *reply = m_network.get().get(request);
    m_reply = reply;
    // Qt reads no further ahead than one byte past the feed's cap, which
    // is how a feed too large shows below.
    reply->setReadBufferSize(kMaxFeedBytes + 1);
    // Under this redirect policy the reply follows a redirect only after redirectAllowed() is
    // emitted; a refused target ends the check.
    NetworkReplyEvents::onRedirected(reply, this, [this, reply](const QUrl &target) {
        if (UpdateFeed::isAllowedFeedURL(target)) {
            Q_EMIT reply->redirectAllowed();
        } else {
            m_abort = Abort::unsafeRedirect;
            reply->abort();
        }
    });
    // Nothing is read until the reply finishes, so bytesAvailable() counts the whole body so far:
    // 65536 bytes pass and 65537 abort.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply->bytesAvailable() > kMaxFeedBytes) {
            m_abort = Abort::tooLarge;
            reply->abort();
        }
    });
    NetworkReplyEvents::onFinished(reply, this, [this, reply] { finishCheck(reply); });
    // This limit covers the whole check, redirects included, so a server that sends a byte now and
    // then can't keep it going by restarting the transfer time-out.
    m_deadline.start(m_totalTimeoutMs);
    setCanCheckIfChanged();
}

void UpdateManager::fail(const QString &reason) {
    m_failureReason = reason;
    setStatus(UpdateCheckStatus::failed);
}

void UpdateManager::finishCheck(QNetworkReply *reply) {
    m_deadline.stop();
    // Deletion is deferred because this runs from the reply's own finished event.
    reply->deleteLater();
    if (m_reply == reply) m_reply = nullptr;
    const Abort abort = std::exchange(m_abort, Abort::none);
    const QNetworkReply::NetworkError error = reply->error();
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();

    // The manager's own aborts can also show up as cancelled, so a cancel counts as a time-out
    // only when no reason was recorded. The HTTP status is tested before the general error so that
    // a 404 is reported with its number; 0 means that no HTTP status arrived.
    if (abort == Abort::timeout || error == QNetworkReply::TimeoutError ||
        (abort == Abort::none && error == QNetworkReply::OperationCanceledError)) {
        // The transfer time-out ends the reply as cancelled.
        fail(QStringLiteral("The update check timed out."));
    } else if (abort == Abort::tooLarge) {
        fail(QStringLiteral("The update feed couldn't be read."));
    } else if (abort == Abort::unsafeRedirect) {
        fail(QStringLiteral("The update feed redirected to an address that isn't HTTPS."));
    } else if (httpStatus != 0 && httpStatus != 200) {
        fail(QStringLiteral("The update server answered with an error (HTTP %1).").arg(httpStatus));
    } else if (error != QNetworkReply::NoError) {
        fail(QStringLiteral("The update server couldn't be reached."));
    } else {
        const QByteArray body = reply->read(kMaxFeedBytes + 1);
        // This text stays in place when the body is over the cap, or when the feed parses but
        // m_currentVersion isn't a version number.
        QString problem = QStringLiteral("The update feed couldn't be read.");
        const auto entry = body.size() > kMaxFeedBytes ? std::nullopt : UpdateFeed::parse(body, &problem);
        const auto order = entry ? UpdateFeed::compareVersions(entry->version, m_currentVersion) : std::nullopt;
        if (!order) {
            fail(problem);
        } else if (*order > 0) {
            m_latestVersion = entry->version;
            m_releaseURL = entry->url;
            setStatus(UpdateCheckStatus::updateAvailable);
        } else {
            setStatus(UpdateCheckStatus::upToDate);
        }
    }
    // m_reply was cleared above, so this announces that a new check may start, after the final
    // status is set.
    setCanCheckIfChanged();
}
