#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class LicenseKeyStore;
class QThread;

// Reads the account key from the secret store on a thread of its own, so
// that start-up does not wait on the secret service. finished() arrives on
// the loader's thread once the read is through; wait() gives the result at
// any time, waiting for the read when it is still under way.
class LicenseKeyStoreLoader : public QObject {
    Q_OBJECT

public:
    // Starts the read at once. `store` outlives the loader.
    explicit LicenseKeyStoreLoader(LicenseKeyStore &store, QObject *parent = nullptr);
    // Waits for a read still under way: the store must not go before it.
    ~LicenseKeyStoreLoader() override;

    // What LicenseKeyStore::readSecret() gave.
    std::optional<QString> wait();

Q_SIGNALS:
    void finished();

private:
    std::optional<QString> m_secret;
    std::unique_ptr<QThread> m_thread;
};
