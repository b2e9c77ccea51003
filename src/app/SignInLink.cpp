/*
 * Sorts a text into the three kinds by ever narrower checks, setting the kind as it goes, so an
 * early return carries the verdict reached so far.
 */
#include "app/SignInLink.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

SignInLink SignInLink::parse(const QString &text) {
    SignInLink link;
    if (text.size() > kMaxLength) {
        // Judged by its prefix alone, so an overlong sign-in link is still reported as malformed.
        if (text.startsWith(QLatin1String("quibra://auth"), Qt::CaseInsensitive)) link.kind = Kind::malformed;
        return link;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("quibra") || url.host() != QLatin1String("auth")) return link;
    link.kind = Kind::malformed;
    static const QRegularExpression tokenShape(QStringLiteral("^[a-f0-9]{64}$"));
    const QUrlQuery query(url);
    // The first item named "token" counts, wherever it stands.
    if (!query.hasQueryItem(QStringLiteral("token"))) return link;
    // Percent-encoding is undone before the shape is checked.
    const QString token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    if (!tokenShape.match(token).hasMatch()) return link;
    link.kind = Kind::token;
    link.token = token;
    return link;
}
