/*
 * Runs one token exchange at a time: start posts the token, the body gathers in a capped buffer,
 * and finish turns it into an outcome for the completion. The deadline timer and the size cap each
 * note their reason in m_abort before aborting the reply, since the abort leads straight into
 * finish, which reads that reason. cancel first cuts the reply's ties to this object, so a
 * cancelled exchange reaches neither finish nor its completion.
 */
#include "cloud/TokenExchange.h"

#include "core/ServiceConfig.h"

#include "support/BoundedJson.h"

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
    auto endpoint = ServiceConfig::parseBaseURL(serviceBaseURL);
    if (endpoint) endpoint->setPath(QString::fromLatin1(kPath));
    return endpoint;
}

// Accepting only units from 0x21 to 0x7E refuses spaces, line breaks and non-ASCII text, so the
// key cannot split a header.
bool TokenExchange::isAcceptableApiKey(const QString &key) {
    if (key.isEmpty() || key.size() > kMaxKeyLength) return false;
    for (const QChar c : key) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7E) return false;
    }
    return true;
}

// The first check that fails names the code: {"success":1,"apiKey":"k"} gives
// "reply:successNotBool". The key is not looked at until "success" is true.
TokenExchange::Outcome TokenExchange::parseReply(const QByteArray &body) {
    Outcome out;
    const auto fail = [&out](const char *code) {
        out.failure = QStringLiteral("reply:") + QLatin1String(code);
        return out;
    };
    if (body.trimmed().isEmpty()) return fail("empty");
    if (body.size() > kMaxReplyBytes) return fail("tooLarge");
    const std::string_view text(body.constData(), static_cast<size_t>(body.size()));
    // A real reply is one flat object; anything nested this deep is refused
    // before the parser builds it.
    if (BoundedJson::nestingDepth(text, kMaxReplyDepth) > kMaxReplyDepth) return fail("tooDeep");
    const Json document = BoundedJson::parse(text, kMaxReplyDepth, kMaxReplyBytes);
    if (document.is_discarded()) return fail("notJSON");
    if (!document.is_object()) return fail("notJSONObject");
    const auto success = document.find("success");
    if (success == document.end()) return fail("noSuccess");
    if (!success->is_boolean()) return fail("successNotBool");
    if (!success->get<bool>()) return fail("notSuccess");
    const auto key = document.find("apiKey");
    if (key == document.end() || key->is_null()) return fail("noKey");
    if (!key->is_string()) return fail("keyNotString");
    const QString apiKey = JsonAdapters::toQString(key->get_ref<const std::string &>());
    if (apiKey.isEmpty()) return fail("noKey");
    if (!isAcceptableApiKey(apiKey)) return fail("badKey");
    out.apiKey = apiKey;
    return out;
}

// Dropping the completion and both kinds of connection must come before abort, which emits
// finished at once. With no exchange running there is no reply to touch, so start and the
// destructor call this freely.
void TokenExchange::cancel() {
    m_deadline.stop();
    m_completion = nullptr;
    if (QNetworkReply *reply = m_reply.data()) {
        m_reply = nullptr;
        reply->disconnect(this);
        NetworkReplyEvents::disconnect(reply, this);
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
    QNetworkReply *reply = m_network.get().post(request, QByteArrayLiteral("token=") + token.toUtf8());
    m_reply = reply;
    // One byte more than allowed, here and in the reads, tells a reply of exactly 65536 bytes,
    // which is accepted, from a longer one.
    reply->setReadBufferSize(kMaxReplyBytes + 1);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        m_body += reply->read(kMaxReplyBytes + 1 - m_body.size());
        if (m_body.size() > kMaxReplyBytes) {
            m_abort = Abort::tooLarge;
            reply->abort();
        }
    });
    NetworkReplyEvents::onFinished(reply, this, [this, reply] { finish(reply); });
    m_deadline.start(m_timeoutMs);
}

void TokenExchange::finish(QNetworkReply *reply) {
    m_deadline.stop();
    reply->deleteLater();
    if (m_reply != reply) return;
    m_reply = nullptr;
    // Collects bytes not yet taken by the readyRead handler and applies the cap to them as well.
    if (m_body.size() <= kMaxReplyBytes && m_abort == Abort::none) {
        m_body += reply->read(kMaxReplyBytes + 1 - m_body.size());
        if (m_body.size() > kMaxReplyBytes) m_abort = Abort::tooLarge;
    }

    Outcome outcome;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Our own abort reasons are tested before the status, because an aborted reply may already
    // carry one while its body is cut short.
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
    // The member is emptied and m_reply cleared before the call, so the completion may start a new
    // exchange without its callback being lost.
    auto completion = std::exchange(m_completion, nullptr);
    if (completion) completion(std::move(outcome));
}
