#pragma once

#include <QSettings>
#include <QString>

#include <functional>
#include <optional>

class SecretStore;

// Where the account's API key is kept: the secret store only, never the
// settings file. A key an older version left in the settings file moves to
// the secret store on the first read and leaves the file once the secret
// store reads it back. Without a secret store nothing is kept.
class LicenseKeyStore {
public:
    static constexpr const char *kAccount = "licenseKey";

    LicenseKeyStore(SecretStore *secrets, QSettings &settings) : m_secrets(secrets), m_settings(settings) {}

    // The stored key, trimmed; empty when there is none. The same as
    // adopt(readSecret()).
    QString load();
    // The secret store's key alone, without the settings file: the slow
    // part (the secret service answers over D-Bus), which start-up defers.
    std::optional<QString> readSecret();
    // The same without waiting for the secret service: `then` runs later on
    // this thread, unless `context` went first.
    void readSecretLater(QObject *context, std::function<void(const std::optional<QString> &)> then);
    // The key from what readSecret() gave: that key, or else one an older
    // version left in the settings file, moved to the secret store. On the
    // settings' thread.
    QString adopt(const std::optional<QString> &secret);
    // Stores the key, or removes it when empty. False when it could not be
    // stored: the caller keeps it in memory for this session only.
    bool save(const QString &key);

private:
    // Takes the key out of the settings file, on disk before this returns.
    void removeFromFile();

    SecretStore *m_secrets;
    QSettings &m_settings;
};
