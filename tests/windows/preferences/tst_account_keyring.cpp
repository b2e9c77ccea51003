// Signing out in the Account tab removes the key from the real keyring.
#include "PreferencesFixture.h"
#include "core/SecretStore.h"
#include "platform/secrets/KeychainSecretBackend.h"
#include "windows/preferences/AccountSettingsSection.h"

#include <QTest>

// Uses the real backend, with the settings file and autostart folder in a temporary directory. The
// key is saved, signed out and then looked up both in the store and through new settings.
class TestAccountKeyring : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signOutEmptiesTheKeyringEntry() {
        // The keyring is reached over the session bus, so without one the test is skipped, not
        // failed.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) QSKIP("no session bus");
        QTemporaryDir dir;
        KeychainSecretBackend backend;
        SecretStore store(backend, dir.path());
        AppEvents events;
        {
            SettingsModel settings(dir.path() + "/q.conf", &store, dir.path() + "/autostart");
            PreferencesServices services(settings, events);
            AccountSettingsSection section(services);
            section.setShowManualEntry(true);
            section.setDraftKey("  keyring-test-key-0001 ");
            section.saveManualKey();
            // Shows that the key was stored, without its surrounding spaces, so the later nullopt
            // can only come from its removal.
            QCOMPARE(store.string(SettingsModel::kLicenseKeyAccount), std::optional<QString>("keyring-test-key-0001"));
            section.signOut();
        }
        // The section and its settings are gone by now, so the answer comes from the store alone.
        QCOMPARE(store.string(SettingsModel::kLicenseKeyAccount), std::nullopt);
        // A fresh start finds no key.
        SettingsModel again(dir.path() + "/q.conf", &store, dir.path() + "/autostart");
        QVERIFY(!again.isSignedIn());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestAccountKeyring)
#include "tst_account_keyring.moc"
