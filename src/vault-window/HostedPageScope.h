#pragma once

#include <QUrl>

#include <optional>

// Which addresses the service's hosted page may show inside the vault
// window. The page is the service's own: it stays on the service's host and
// the hosts under it (where the service keeps its video delivery), with the
// scheme and port of the service's base address and no credentials in the
// address. Every other web address is the user's to open in the browser.
namespace HostedPageScope {

// Whether `url` is on the service whose base address is `serviceBase` (as
// ServiceConfig::baseURL() gives it). With no usable base, nothing is.
bool isOnService(const QUrl &url, const std::optional<QUrl> &serviceBase);

}  // namespace HostedPageScope
