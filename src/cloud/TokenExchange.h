#pragma once

#include "core/NetworkReplyEvents.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

// The one form post of the sign-in hand-off: "token=<token>" to
// "<service>/api/app-exchange.php", answered by a JSON object whose "success"
// is true and whose "apiKey" holds the account's key. The HTTP status is not
// read: the body decides.
//
// Safe by construction: the service address must be https (plain http only
// on this machine), redirects are not followed, the reply is capped at
// 64 KiB and read by the bounded JSON reader, the exchange ends after 20
// seconds, and the key must be a plain header value. Starting an exchange
// aborts the one still running, whose completion then never runs. Main
// thread only.
class TokenExchange : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kPath = "/api/app-exchange.php";
    static constexpr int kDefaultTimeoutMs = 20000;
    static constexpr qint64 kMaxReplyBytes = 64 * 1024;
    static constexpr qsizetype kMaxKeyLength = 512;
    // The reply is a flat object; a little room for fields the service may
    // add, none for a document built to exhaust the reader.
    static constexpr int kMaxReplyDepth = 16;

    struct Outcome {
        std::optional<QString> apiKey;
        // Why it failed, for the log: "domain:code", never reply text.
        QString failure;
    };

    explicit TokenExchange(QObject *parent = nullptr);
    ~TokenExchange() override;

    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // The exchange address for the "serviceBaseURL" setting: scheme and host
    // (and port) of an https service, or http on this machine; nullopt for
    // an empty or unusable value.
    static std::optional<QUrl> endpointURL(const QString &serviceBaseURL);
    // Printable ASCII without white space, 1 to 512 characters: the key goes
    // into a header of every upload.
    static bool isAcceptableApiKey(const QString &key);
    // The key a reply body carries; on failure `failure` says why
    // ("reply:empty", "reply:tooLarge", "reply:tooDeep", "reply:notJSON",
    // "reply:notJSONObject", "reply:noSuccess", "reply:successNotBool",
    // "reply:notSuccess", "reply:noKey", "reply:keyNotString", "reply:badKey").
    static Outcome parseReply(const QByteArray &body);

    // Posts the token; `completion` runs once, later, on the main thread,
    // unless a newer exchange starts first.
    void start(const QUrl &endpoint, const QString &token, std::function<void(Outcome)> completion);
    bool isRunning() const { return m_reply != nullptr; }
    // Aborts the running exchange; its completion never runs.
    void cancel();

private:
    enum class Abort { none, timeout, tooLarge };
    void finish(QNetworkReply *reply);

    OnDemandNetworkAccess m_network;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    QTimer m_deadline;
    Abort m_abort = Abort::none;
    int m_timeoutMs = kDefaultTimeoutMs;
    std::function<void(Outcome)> m_completion;
};
