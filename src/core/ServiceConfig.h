#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QSettings;

// The web service the uploads and the sign-in talk to, as the deployment set
// it up: its base address (the "serviceBaseURL" setting: scheme and host,
// and a port, no path) and the shared secret the service expects from the
// application in `X-Quibra-Secret` (the "serviceSharedSecret" setting). The
// secret is never logged or shown.
//
// Both are read at every call, so a changed setting applies to the next
// request. Keys and secrets travel in the clear over plain http, so the base
// address must be https; plain http is accepted only for this machine.
class ServiceConfig {
public:
    static constexpr const char *kBaseURLKey = "serviceBaseURL";
    static constexpr const char *kSharedSecretKey = "serviceSharedSecret";

    // Reads the settings from `store`, which must outlive this object; read on
    // the store's thread only.
    explicit ServiceConfig(QSettings &store);
    // Fixed values (tests, tools).
    ServiceConfig(QString baseURL, QString sharedSecret);

    // The setting as stored, trimmed.
    QString baseURLText() const;
    // The usable base address: https (or http to this machine) with a host,
    // no credentials, query, fragment or path; nullopt otherwise.
    std::optional<QUrl> baseURL() const;
    // The base address followed by `path` ("/api/…"); nullopt as above.
    std::optional<QUrl> endpoint(const QString &path) const;
    QString sharedSecret() const;

    // The rule above for one address text.
    static std::optional<QUrl> parseBaseURL(const QString &text);
    // https with a host; plain http only to this machine (127.0.0.0/8, ::1,
    // "localhost"), where nobody on the network can read or change the
    // traffic. Every address the application sends a key, secret or token to
    // passes this check.
    static bool isAllowedURL(const QUrl &url);

private:
    std::function<QString(const char *)> m_read;
};
