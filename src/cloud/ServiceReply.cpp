/*
 * Turns the raw body of a service reply into a link or an error. Both parsers first try the body
 * as a JSON object through one bounded reader; an upload reply that is no such object is then read
 * as plain text, which may be the bare name of the upload. However a link was found, it passes the
 * same address check before it is returned, so a new reply form must end in that check as well.
 */
#include "cloud/ServiceReply.h"

#include "cloud/FormEncoding.h"
#include "core/ServiceConfig.h"
#include "support/BoundedJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace ServiceReply {

namespace {

const QString kUnexpected = QStringLiteral("Unexpected response from server.");

// The size check comes before the depth scan and the parse, so neither runs over an overlong body.
// nullopt covers too long, too deep, malformed and non-object bodies alike; the callers cannot
// tell them apart and go on to their own fallback.
std::optional<QJsonObject> jsonObject(QByteArray body) {
    if (body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
    // Replies are small flat objects: the same bounds as every other reader.
    if (size_t(body.size()) > BoundedJson::kMaxBytes) return std::nullopt;
    if (BoundedJson::nestingDepth(std::string_view(body.constData(), size_t(body.size()))) > BoundedJson::kMaxDepth)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

// An empty text passes, so the caller must have ruled it out, as parseSnip does.
bool isPlainName(const QString &text) {
    if (text.size() > 199) return false;
    for (const QChar c : text) {
        if (!FormEncoding::isUnreserved(c.unicode())) return false;
    }
    return true;
}

SnipOutcome fail(QString description) {
    return {std::nullopt, CloudError::make(std::move(description))};
}

SnipOutcome linkOrFail(const QString &link) {
    if (!isAcceptableLink(link)) return fail(kUnexpected);
    return {link, {}};
}

}  // namespace

bool isAcceptableLink(const QString &link) {
    const QUrl url(link, QUrl::StrictMode);
    return url.isValid() && !url.isRelative() && ServiceConfig::isAllowedURL(url) && url.userInfo().isEmpty();
}

SnipOutcome parseSnip(const QByteArray &body, int httpStatus, const QUrl &base) {
    if (body.isEmpty()) return fail(QStringLiteral("Empty response from server."));
    if (const auto object = jsonObject(body)) {
        // Only the JSON boolean counts: a missing member, 1 or "true" goes on to the message.
        if (object->value(QStringLiteral("success")) == QJsonValue(true)) {
            const QJsonValue url = object->value(QStringLiteral("url"));
            // A string here settles the matter: if it is refused as a link, "snip_URL" is not
            // tried.
            if (url.isString()) return linkOrFail(url.toString());
            const QJsonValue snipURL = object->value(QStringLiteral("snip_URL"));
            if (snipURL.isString()) return linkOrFail(snipURL.toString());
        }
        const QJsonValue message = object->value(QStringLiteral("message"));
        // An empty message is no reason: the user still gets one.
        if (message.isString() && !message.toString().trimmed().isEmpty()) return fail(message.toString());
        return fail(QStringLiteral("Upload rejected by server."));
    }
    QByteArray raw = body;
    if (raw.startsWith("\xEF\xBB\xBF")) raw.remove(0, 3);
    const QString text = QString::fromUtf8(raw).trimmed();
    if (text.isEmpty()) return fail(kUnexpected);
    // Text opening with a brace or bracket is no name, even when jsonObject refused it. "Upload
    // limit reached" has spaces, so it ends as its own description.
    const bool looksLikeName = !text.startsWith(QLatin1Char('{')) && !text.startsWith(QLatin1Char('[')) &&
                               text.size() <= 199 && !text.contains(QRegularExpression(QStringLiteral("\\s")));
    if (looksLikeName) {
        // A one-word error page ("Forbidden") is no name of an upload.
        if (httpStatus < 200 || httpStatus > 299) return fail(text);
        if (!isPlainName(text)) return fail(kUnexpected);
        // setPath replaces the whole path and keeps scheme, host and port: with a base path of
        // "/upload", the name "abc" gives the path "/abc".
        QUrl link = base;
        link.setPath(QLatin1Char('/') + text);
        return linkOrFail(link.toString());
    }
    return fail(text);
}

std::optional<CloudError> parseForm(const QByteArray &body) {
    if (body.isEmpty()) return CloudError::make(QStringLiteral("No response from server."));
    if (const auto object = jsonObject(body)) {
        if (object->value(QStringLiteral("success")) == QJsonValue(true)) return std::nullopt;
        const QJsonValue message = object->value(QStringLiteral("message"));
        if (message.isString()) return CloudError::make(message.toString());
    }
    return CloudError::make(QStringLiteral("Server rejected the metadata update."));
}

}  // namespace ServiceReply
