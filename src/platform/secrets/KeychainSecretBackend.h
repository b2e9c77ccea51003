#pragma once

#include "platform/secrets/SecretBackend.h"

// The desktop's secret service (gnome-keyring, KWallet) through QtKeychain.
// There is no plaintext fallback: when no secret service answers, calls fail.
// Calls are synchronous: each waits for its job in a local event loop.
class KeychainSecretBackend : public SecretBackend {
public:
    SecretStatus read(const QString &service, const QString &account, QByteArray *data) override;
    SecretStatus write(const QString &service, const QString &account, const QByteArray &data) override;
    SecretStatus remove(const QString &service, const QString &account) override;
};
