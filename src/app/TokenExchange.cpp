#include "app/TokenExchange.h"

#include "core/UpdateFeed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>

TokenExchange::TokenExchange(QObject *parent) : QObject(parent) {
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (!m_reply) return;
        m_abort = Abort::timeout;
        m_reply->abort();
    });
}

TokenExchange::~TokenExchange() {
    cancel();
}

std::optional<QUrl> TokenExchange::endpointURL(const QString &serviceBaseURL) {
    const QString text = serviceBaseURL.trimmed();
    if (text.isEmpty()) return std::nullopt;
    const QUrl base(text, QUrl::StrictMode);
    // Only an address of the service itself: no credentials, query or
    // fragment that would change where the token goes.
    if (!UpdateFeed::isAllowedFeedURL(base) || !base.userInfo().isEmpty() || base.hasQuery() || base.hasFragment())
        return std::nullopt;
    if (!base.path().isEmpty() && base.path() != QLatin1String("/")) return std::nullopt;
    QUrl endpoint;
    endpoint.setScheme(base.scheme());
    endpoint.setHost(base.host());
    endpoint.setPort(base.port());
    endpoint.setPath(QString::fromLatin1(kPath));
    return endpoint;
}

bool TokenExchange::isAcceptableApiKey(const QString &key) {
    if (key.isEmpty() || key.size() > kMaxKeyLength) return false;
    for (const QChar c : key) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7E) return false;
    }
    return true;
}

TokenExchange::Outcome TokenExchange::parseReply(const QByteArray &body) {
    Outcome out;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        out.failure = QStringLiteral("reply:notJSONObject");
        return out;
    }
    const QJsonObject object = document.object();
    const QJsonValue success = object.value(QStringLiteral("success"));
    if (!success.isBool() || !success.toBool()) {
        out.failure = QStringLiteral("reply:notSuccess");
        return out;
    }
    const QJsonValue key = object.value(QStringLiteral("apiKey"));
    if (!key.isString() || key.toString().isEmpty()) {
        out.failure = QStringLiteral("reply:noKey");
        return out;
    }
    if (!isAcceptableApiKey(key.toString())) {
        out.failure = QStringLiteral("reply:badKey");
        return out;
    }
    out.apiKey = key.toString();
    return out;
}

void TokenExchange::cancel() {
    m_deadline.stop();
    m_completion = nullptr;
    if (QNetworkReply *reply = m_reply.data()) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void TokenExchange::start(const QUrl &endpoint, const QString &token, std::function<void(Outcome)> completion) {
    cancel();
    m_completion = std::move(completion);
    m_body.clear();
    m_abort = Abort::none;

    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // A redirect could carry the token anywhere; the service never needs one.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(m_timeoutMs);
    QNetworkReply *reply = m_network.post(request, QByteArrayLiteral("token=") + token.toUtf8());
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        m_body += reply->read(kMaxReplyBytes + 1 - m_body.size());
        if (m_body.size() > kMaxReplyBytes) {
            m_abort = Abort::tooLarge;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    m_deadline.start(m_timeoutMs);
}

void TokenExchange::finish(QNetworkReply *reply) {
    m_deadline.stop();
    reply->deleteLater();
    if (m_reply != reply) return;
    m_reply = nullptr;
    if (m_body.size() <= kMaxReplyBytes && m_abort == Abort::none) {
        m_body += reply->read(kMaxReplyBytes + 1 - m_body.size());
        if (m_body.size() > kMaxReplyBytes) m_abort = Abort::tooLarge;
    }

    Outcome outcome;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (m_abort == Abort::tooLarge) {
        outcome.failure = QStringLiteral("reply:tooLarge");
    } else if (m_abort == Abort::timeout || reply->error() == QNetworkReply::TimeoutError ||
               reply->error() == QNetworkReply::OperationCanceledError) {
        // The transfer time-out ends the reply as cancelled too.
        outcome.failure = QStringLiteral("exchange:timeout");
    } else if (!status.isValid()) {
        // No HTTP answer at all: refused, unreachable, TLS failure.
        outcome.failure = QStringLiteral("QNetworkReply:%1").arg(int(reply->error()));
    } else {
        // An HTTP answer of any status: its body decides.
        outcome = parseReply(m_body);
    }
    m_body.clear();
    auto completion = std::exchange(m_completion, nullptr);
    if (completion) completion(std::move(outcome));
}
