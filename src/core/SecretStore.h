#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class SecretBackend;
struct SecretStatus;

// Small secrets of the application (in practice the account's API key under
// "licenseKey") in the user's secret service, service "com.dervan.quibra".
// Older installations kept a plain file per secret in the support folder;
// such a file is moved into the secret service on the first read that finds
// the secret service empty, and removed with the secret on delete.
class SecretStore {
public:
    static constexpr const char *kService = "com.dervan.quibra";

    // `legacyDir` holds the old "<account>.secret" files.
    SecretStore(SecretBackend &backend, QString legacyDir);

    // The secret, trimmed; nullopt when there is no non-empty secret.
    std::optional<QString> string(const QString &account);
    // The same without waiting for the secret service: `then` runs later on
    // this thread with what string() would give, unless `context` went first.
    void stringLater(const QString &account, QObject *context,
                     std::function<void(const std::optional<QString> &)> then);
    // Stores the value; false (and logged) on failure. Never falls back to
    // plaintext: the caller tells the user.
    bool write(const QString &value, const QString &account);
    // Removes the secret and any legacy file; true unless a removal failed.
    bool deleteSecret(const QString &account);

    // "a/b" → "<legacyDir>/a_b.secret".
    QString legacyFilePath(const QString &account) const;

private:
    // The secret service's text from a read's outcome, untrimmed; nullopt
    // when absent or unreadable.
    static std::optional<QString> keychainString(const SecretStatus &status, const QByteArray &data);
    // The trimmed secret service's text, else the legacy file's (moved into
    // the secret service).
    std::optional<QString> settled(const QString &account, const std::optional<QString> &stored);

    SecretBackend &m_backend;
    QString m_legacyDir;
};
