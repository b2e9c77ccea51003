#include "core/UpdateFeed.h"

#include "core/ServiceConfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace UpdateFeed {

std::optional<Entry> parse(const QByteArray &json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (!version.isString() || !parseVersion(version.toString())) return std::nullopt;
    Entry entry;
    entry.version = version.toString();
    const QUrl url(object.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()) entry.url = url;
    return entry;
}

std::optional<QList<int>> parseVersion(const QString &text) {
    const QStringList parts = text.split(u'.');
    if (parts.isEmpty() || parts.size() > 4) return std::nullopt;
    QList<int> numbers;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 9) return std::nullopt;
        for (const QChar c : part)
            if (c < u'0' || c > u'9') return std::nullopt;
        numbers.append(part.toInt());
    }
    return numbers;
}

std::optional<int> compareVersions(const QString &a, const QString &b) {
    const auto va = parseVersion(a);
    const auto vb = parseVersion(b);
    if (!va || !vb) return std::nullopt;
    const qsizetype n = std::max(va->size(), vb->size());
    for (qsizetype i = 0; i < n; ++i) {
        const int x = i < va->size() ? va->at(i) : 0;
        const int y = i < vb->size() ? vb->at(i) : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool isAllowedFeedURL(const QUrl &url) {
    return ServiceConfig::isAllowedURL(url);
}

}  // namespace UpdateFeed
