/*
 * Turns the configured address text and the shared secret into what requests need. Both
 * constructors reduce their source to one function from key to text, so the accessors work alike
 * on stored and fixed values. endpoint() builds on baseURL(), which hands the text to
 * parseBaseURL(), and that asks isAllowedURL() before rebuilding the address.
 */
#include "core/ServiceConfig.h"

#include <QHostAddress>
#include <QSettings>

ServiceConfig::ServiceConfig(QSettings &store)
    : m_read([&store](const char *key) { return store.value(QLatin1String(key)).toString(); }) {}

ServiceConfig::ServiceConfig(QString baseURL, QString sharedSecret)
    : m_read([baseURL = std::move(baseURL), sharedSecret = std::move(sharedSecret)](const char *key) {
          // Any key but the base address's yields the secret, so a third setting would need its
          // own branch.
          return QLatin1String(key) == QLatin1String(kBaseURLKey) ? baseURL : sharedSecret;
      }) {}

QString ServiceConfig::baseURLText() const {
    return m_read(kBaseURLKey).trimmed();
}

std::optional<QUrl> ServiceConfig::baseURL() const {
    return parseBaseURL(baseURLText());
}

std::optional<QUrl> ServiceConfig::endpoint(const QString &path) const {
    auto url = baseURL();
    if (!url) return std::nullopt;
    // Replaces the whole path; nothing is lost, since parseBaseURL() leaves it empty.
    url->setPath(path);
    return url;
}

QString ServiceConfig::sharedSecret() const {
    return m_read(kSharedSecretKey);
}

std::optional<QUrl> ServiceConfig::parseBaseURL(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const QUrl base(trimmed, QUrl::StrictMode);
    // Only an address of the service itself: credentials, a query or a
    // fragment would change where keys go or what the service sees.
    if (!isAllowedURL(base) || !base.userInfo().isEmpty() || base.hasQuery() || base.hasFragment()) return std::nullopt;
    if (!base.path().isEmpty() && base.path() != QLatin1String("/")) return std::nullopt;
    QUrl out;
    out.setScheme(base.scheme());
    out.setHost(base.host());
    out.setPort(base.port());
    return out;
}

bool ServiceConfig::isAllowedURL(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QLatin1String("https")) return true;
    if (url.scheme() != QLatin1String("http")) return false;
    if (url.host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    // Parses literal addresses without a DNS lookup; a host name gives a null address and is
    // refused.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}
