#include "vault-window/HostedPageScope.h"

#include <QHostAddress>

namespace HostedPageScope {
namespace {

// A host name as DNS compares it: ASCII (international names in their
// xn-- form, so look-alike letters never match), lower case, without the
// root's trailing dot.
QString comparableHost(const QUrl &url) {
    QString host = QString::fromLatin1(QUrl::toAce(url.host())).toLower();
    if (host.endsWith(u'.')) host.chop(1);
    return host;
}

int effectivePort(const QUrl &url) {
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

bool isUnder(const QString &host, const QString &domain) {
    return host.size() > domain.size() + 1 && host.endsWith(domain) && host.at(host.size() - domain.size() - 1) == u'.';
}

}  // namespace

bool isOnService(const QUrl &url, const std::optional<QUrl> &serviceBase) {
    if (!serviceBase || !url.isValid() || !serviceBase->isValid()) return false;
    if (url.scheme().compare(serviceBase->scheme(), Qt::CaseInsensitive) != 0) return false;
    if (!url.userInfo().isEmpty()) return false;
    if (effectivePort(url) != effectivePort(*serviceBase)) return false;
    const QString host = comparableHost(url);
    const QString service = comparableHost(*serviceBase);
    if (host.isEmpty() || service.isEmpty()) return false;
    if (host == service) return true;
    // Names under an address are no part of it.
    const bool serviceIsAddress = !QHostAddress(serviceBase->host()).isNull();
    return !serviceIsAddress && isUnder(host, service);
}

}  // namespace HostedPageScope
