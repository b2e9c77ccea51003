#pragma once

#include <QObject>
#include <QString>

#include <optional>

class LicenseKeyStore;

// Reads the account key from the secret store when it is first needed: the
// secret service's client (libsecret, GLib and GLib's threads) is loaded
// only then, so an idle application never carries it. readSoon() asks for
// it after the next turns of the loader's event loop (at start: the tray
// icon's own work), without waiting for the answer, and finished() follows
// the answer; wait() reads at once. The secret-service
// client must stay on one thread: a client first used on another thread
// binds itself to that thread's event loop and later calls hang.
class LicenseKeyStoreLoader : public QObject {
    Q_OBJECT

public:
    // Reads nothing yet. `store` outlives the loader.
    explicit LicenseKeyStoreLoader(LicenseKeyStore &store, QObject *parent = nullptr);

    // Schedules the read; nothing when it is done or scheduled already.
    void readSoon();

    // What LicenseKeyStore::readSecret() gave, read now when still to come.
    std::optional<QString> wait();
    // Whether the read is through (wait() then returns at once).
    bool hasAnswered() const { return m_read; }

Q_SIGNALS:
    void finished();

private:
    void readWhenIdle(int turnsLeft);

    LicenseKeyStore &m_store;
    bool m_read = false;
    bool m_scheduled = false;
    std::optional<QString> m_secret;
};
