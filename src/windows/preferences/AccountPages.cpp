/*
 * Builds the sign-in, registration and dashboard addresses from one base address, or gives the
 * reason why there are none. On either failure the three links are left unset.
 */
#include "windows/preferences/AccountPages.h"

AccountPages AccountPages::fromBaseURL(const QString &baseURL) {
    AccountPages pages;
    const QString trimmed = baseURL.trimmed();
    if (trimmed.isEmpty()) {
        pages.unavailableReason = QStringLiteral("No Quibra service is set up on this computer.");
        return pages;
    }
    // Strict mode rejects a malformed address instead of repairing it.
    const QUrl base(trimmed, QUrl::StrictMode);
    const QString scheme = base.scheme().toLower();
    // A query or fragment is refused because the paths are appended to the end of the text.
    if (!base.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) ||
        base.host().isEmpty() || base.hasQuery() || base.hasFragment()) {
        pages.unavailableReason = QStringLiteral("The Quibra service address in the settings isn't a web address.");
        return pages;
    }
    QString root = base.toString(QUrl::FullyEncoded);
    while (root.endsWith(QLatin1Char('/'))) root.chop(1);
    pages.signIn = QUrl(root + QStringLiteral("/app-auth.php"));
    pages.registration = QUrl(root + QStringLiteral("/register?source=linux"));
    pages.dashboard = QUrl(root + QStringLiteral("/dashboard"));
    return pages;
}
