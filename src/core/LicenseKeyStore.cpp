#include "core/LicenseKeyStore.h"

#include "core/SecretStore.h"
#include "support/AppLog.h"
#include "support/SettingsWriteBehind.h"

QString LicenseKeyStore::load() {
    return adopt(readSecret());
}

std::optional<QString> LicenseKeyStore::readSecret() {
    if (!m_secrets) return std::nullopt;
    return m_secrets->string(kAccount);
}

void LicenseKeyStore::readSecretLater(QObject *context, std::function<void(const std::optional<QString> &)> then) {
    if (!m_secrets) {
        then(std::nullopt);
        return;
    }
    m_secrets->stringLater(kAccount, context, std::move(then));
}

QString LicenseKeyStore::adopt(const std::optional<QString> &secret) {
    if (!m_secrets) return QString();
    if (secret && !secret->isEmpty()) {
        // A copy an older version left in the file (or that a write queued
        // before the move put back) goes: the secret store holds the key.
        if (m_settings.contains(QLatin1String(kAccount))) {
            removeFromFile();
            logg(LogArea::app, QStringLiteral("license key left in the settings file removed (the keyring holds it)"));
        }
        return *secret;
    }

    const QVariant legacyValue = m_settings.value(QLatin1String(kAccount));
    const QString legacy = legacyValue.typeId() == QMetaType::QString ? legacyValue.toString() : QString();
    const QString trimmed = legacy.trimmed();
    if (trimmed.isEmpty()) return QString();

    bool migrated = false;
    if (m_secrets->write(trimmed, kAccount)) {
        const auto readBack = m_secrets->string(kAccount);
        migrated = readBack && *readBack == trimmed;
    }
    if (migrated) {
        removeFromFile();
        logg(LogArea::app, QStringLiteral("license key migrated from the settings file to the keyring"));
    } else {
        logg(LogArea::app, QStringLiteral("license key migration failed — leaving it in the settings file"));
    }
    return trimmed;
}

void LicenseKeyStore::removeFromFile() {
    m_settings.remove(QLatin1String(kAccount));
    // Writes queued behind the main thread hold copies taken before the
    // removal: they land first, then the file is written without the key.
    if (SettingsWriteBehind *writer = SettingsWriteBehind::of(m_settings))
        writer->flush();
    else
        m_settings.sync();
}

bool LicenseKeyStore::save(const QString &key) {
    if (!m_secrets) return true;
    if (key.isEmpty()) {
        m_secrets->deleteSecret(kAccount);
        return true;
    }
    return m_secrets->write(key, kAccount);
}
