#pragma once

#include <QObject>
#include <QString>

#include <optional>

class LicenseKeyStore;

// Reads the account key from the secret store once start-up is through: the
// secret service answers over D-Bus (tens of milliseconds) and the tray icon
// should not wait for it. The read runs on the loader's thread, after the
// first turns of its event loop (the tray icon's own work), and finished()
// follows it; wait() reads at once when asked earlier. The secret-service
// client must stay on one thread: a client first used on another thread
// binds itself to that thread's event loop and later calls hang.
class LicenseKeyStoreLoader : public QObject {
    Q_OBJECT

public:
    // Schedules the read. `store` outlives the loader.
    explicit LicenseKeyStoreLoader(LicenseKeyStore &store, QObject *parent = nullptr);

    // What LicenseKeyStore::readSecret() gave, read now when still to come.
    std::optional<QString> wait();

Q_SIGNALS:
    void finished();

private:
    void readWhenIdle(int turnsLeft);

    LicenseKeyStore &m_store;
    bool m_read = false;
    std::optional<QString> m_secret;
};
