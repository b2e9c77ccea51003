#include "core/LicenseKeyStoreLoader.h"

#include "core/LicenseKeyStore.h"

namespace {
// Two turns: the first hands the tray icon's requests to the display
// server, the second lets the answers in.
constexpr int kTurns = 2;
}  // namespace

LicenseKeyStoreLoader::LicenseKeyStoreLoader(LicenseKeyStore &store, QObject *parent)
    : QObject(parent), m_store(store) {}

void LicenseKeyStoreLoader::readSoon() {
    if (m_read || m_scheduled) return;
    m_scheduled = true;
    readWhenIdle(kTurns);
}

void LicenseKeyStoreLoader::readWhenIdle(int turnsLeft) {
    QMetaObject::invokeMethod(
        this,
        [this, turnsLeft] {
            if (turnsLeft > 1) {
                readWhenIdle(turnsLeft - 1);
                return;
            }
            if (m_read) {
                Q_EMIT finished();
                return;
            }
            // The secret service answers in its own time: the event loop
            // keeps turning meanwhile. A caller that asks for the key before
            // the answer reads it at once (wait()); this answer is then
            // only announced.
            m_store.readSecretLater(this, [this](const std::optional<QString> &secret) {
                if (!m_read) {
                    m_read = true;
                    m_secret = secret;
                }
                Q_EMIT finished();
            });
        },
        Qt::QueuedConnection);
}

std::optional<QString> LicenseKeyStoreLoader::wait() {
    if (!m_read) {
        m_read = true;
        m_secret = m_store.readSecret();
    }
    return m_secret;
}
