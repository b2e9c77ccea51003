#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The service's pages the Account tab opens in the browser: sign-in,
// registration and the account dashboard. Without a service (no base
// address set, or one that is not an http(s) address) there are none, and
// `unavailableReason` says why.
struct AccountPages {
    std::optional<QUrl> signIn;
    std::optional<QUrl> registration;
    std::optional<QUrl> dashboard;
    QString unavailableReason;

    bool available() const { return signIn.has_value(); }

    // The pages under a base address such as "https://quibra.example".
    static AccountPages fromBaseURL(const QString &baseURL);
};
