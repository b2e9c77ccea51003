#include "cloud/VideoProcessingMonitor.h"

#include "cloud/FormEncoding.h"
#include "core/ServiceConfig.h"
#include "support/BoundedJson.h"

#include <QNetworkReply>
#include <QNetworkRequest>

VideoProcessingMonitor::VideoProcessingMonitor(Services services, QObject *parent)
    : QObject(parent), m_s(std::move(services)) {
    m_timer.setInterval(kPollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &VideoProcessingMonitor::poll);
}

VideoProcessingMonitor::~VideoProcessingMonitor() = default;

std::optional<VideoProcessingState> VideoProcessingMonitor::state(const QString &uniqueID) const {
    const auto it = m_states.constFind(uniqueID);
    if (it == m_states.constEnd()) return std::nullopt;
    return *it;
}

QString VideoProcessingMonitor::summary(const QString &uniqueID) const {
    const auto found = state(uniqueID);
    return found ? found->summary(m_s.now()) : QString();
}

QByteArray VideoProcessingMonitor::statusBody(const QString &uniqueID) {
    // The id comes from a link: "&" or "=" in it must not add fields.
    return FormEncoding::encode({{QStringLiteral("unique_id"), uniqueID}});
}

void VideoProcessingMonitor::watch(const QString &uniqueID) {
    if (uniqueID.isEmpty() || m_watching.contains(uniqueID)) return;
    m_watching.insert(uniqueID);
    poll();
    if (!m_timer.isActive()) m_timer.start();
}

void VideoProcessingMonitor::watchIfNeeded(const QString &uniqueID) {
    if (!m_states.contains(uniqueID)) watch(uniqueID);
}

void VideoProcessingMonitor::stopTimerIfIdle() {
    if (m_watching.isEmpty()) m_timer.stop();
}

void VideoProcessingMonitor::poll() {
    const QString key = m_s.apiKey ? m_s.apiKey().trimmed() : QString();
    if (key.isEmpty()) return;
    const auto url = m_s.config.endpoint(QString::fromLatin1(kStatusPath));
    if (!url) return;
    const QSet<QString> ids = m_watching;
    for (const QString &id : ids) {
        if (!m_inFlight.contains(id)) fetch(id, *url, key);
    }
}

void VideoProcessingMonitor::fetch(const QString &uniqueID, const QUrl &url, const QString &apiKey) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("X-Quibra-API-Key", apiKey.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = m_network.get().post(request, statusBody(uniqueID));
    m_inFlight.insert(uniqueID);
    // A status reply is a small object: one byte more than it may hold is
    // all Qt buffers, and a reply that reaches it is cut off at once rather
    // than read until the deadline.
    reply->setReadBufferSize(kMaxReplyBytes + 1);
    connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        if (reply->bytesAvailable() > kMaxReplyBytes) reply->abort();
    });
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(kRequestTimeoutMs);
    NetworkReplyEvents::onFinished(reply, this, [this, reply, uniqueID] {
        reply->deleteLater();
        m_inFlight.remove(uniqueID);
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A status reply is a small object; anything longer is not one.
        const QByteArray body = reply->read(kMaxReplyBytes);
        if (!status.isValid()) return;  // no answer: asked again next time
        handleReply(uniqueID, status.toInt(), body);
    });
}

std::optional<VideoProcessingMonitor::StatusReport> VideoProcessingMonitor::parseStatusReply(int status,
                                                                                             const QByteArray &body) {
    const Json object = BoundedJson::parse(body);
    if (!object.is_object()) return std::nullopt;
    StatusReport report;
    if (status == 404) {
        report.missing = true;
        return report;
    }
    const auto reported = JsonAdapters::readString(object, "status");
    if (!reported || *reported != QLatin1String("success")) return std::nullopt;
    if (const auto it = object.find("encode_progress"); it != object.end() && it->is_number_integer()) {
        report.encodeProgress = int(std::clamp<qint64>(it->get<qint64>(), INT_MIN, INT_MAX));
    }
    report.ready = JsonAdapters::readBool(object, "ready").value_or(false);
    report.failed = JsonAdapters::readBool(object, "failed").value_or(false);
    return report;
}

void VideoProcessingMonitor::handleReply(const QString &uniqueID, int status, const QByteArray &body) {
    if (!m_watching.contains(uniqueID)) return;
    const std::optional<StatusReport> report = parseStatusReply(status, body);
    if (!report) return;
    const QDateTime now = m_s.now();
    if (report->missing) {
        VideoProcessingState missing;
        missing.uniqueID = uniqueID;
        missing.isMissing = true;
        missing.firstSeen = now;
        m_states.insert(uniqueID, missing);
        m_watching.remove(uniqueID);
        stopTimerIfIdle();
        Q_EMIT statesChanged();
        return;
    }
    const int progress = report->encodeProgress;
    const bool ready = report->ready;
    const bool failed = report->failed;
    const auto old = state(uniqueID);
    VideoProcessingState next;
    next.uniqueID = uniqueID;
    next.encodeProgress = progress;
    next.isReady = ready;
    next.hasFailed = failed;
    next.firstSeen = old ? old->firstSeen : now;
    next.firstSeenProgress = old ? old->firstSeenProgress : progress;
    m_states.insert(uniqueID, next);
    if (ready || failed) {
        m_watching.remove(uniqueID);
        stopTimerIfIdle();
    }
    Q_EMIT statesChanged();
}
