#pragma once

#include "platform/secrets/SecretBackend.h"

// The desktop's secret service (gnome-keyring, KWallet) through QtKeychain.
// There is no plaintext fallback: when no secret service answers, calls fail.
// read(), write() and remove() wait for their job in a local event loop;
// readLater() leaves its job to the application's event loop.
class KeychainSecretBackend : public SecretBackend {
public:
    SecretStatus read(const QString &service, const QString &account, QByteArray *data) override;
    void readLater(const QString &service, const QString &account, QObject *context, ReadDone done) override;
    SecretStatus write(const QString &service, const QString &account, const QByteArray &data) override;
    SecretStatus remove(const QString &service, const QString &account) override;
};
