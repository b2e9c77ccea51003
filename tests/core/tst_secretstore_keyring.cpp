// Runs against the real secret service of the test session (gnome-keyring).
#include "core/SecretStore.h"
#include "platform/secrets/KeychainSecretBackend.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// A secret store over the session's keyring, with a legacy folder of its own.
struct KeyringStore {
    QTemporaryDir dir;
    KeychainSecretBackend backend;
    SecretStore store{backend, dir.path()};
    // An account name no other run uses.
    static QString account(const QString &prefix) {
        return prefix + QString::number(QCoreApplication::applicationPid());
    }
};

}  // namespace

class TestSecretStoreKeyring : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTripThroughTheKeyring() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) QSKIP("no session bus");
        KeyringStore keyring;
        SecretStore &store = keyring.store;
        const QString account = KeyringStore::account("quibra-test-");
        QVERIFY(store.write("first value", account));
        QVERIFY(store.write("secret-value-2\n", account));
        QCOMPARE(store.string(account).value(), QString("secret-value-2"));
        QVERIFY(store.deleteSecret(account));
        QVERIFY(!store.string(account));
        QVERIFY(store.deleteSecret(account));  // deleting again is no failure
    }

    // Read without waiting: the answer comes through the application's own
    // event loop (no loop of its own inside the call), for a stored secret
    // and a missing one; a caller gone by then hears nothing.
    void readLaterAnswersThroughTheEventLoop() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) QSKIP("no session bus");
        KeyringStore keyring;
        SecretStore &store = keyring.store;
        const QString account = KeyringStore::account("quibra-later-");
        QVERIFY(store.write(" stored later \n", account));

        std::optional<std::optional<QString>> stored;
        std::optional<std::optional<QString>> missing;
        auto *gone = new QObject;
        bool goneHeard = false;
        store.stringLater(account, this, [&](const std::optional<QString> &value) { stored = value; });
        store.stringLater(account + "-none", this, [&](const std::optional<QString> &value) { missing = value; });
        store.stringLater(account, gone, [&](const std::optional<QString> &) { goneHeard = true; });
        delete gone;
        QVERIFY(!stored && !missing);  // not inside the call
        QTRY_VERIFY(stored && missing);
        QCOMPARE(*stored, std::optional<QString>(QStringLiteral("stored later")));
        QCOMPARE(*missing, std::nullopt);
        // The third read went to the service too: its answer is in by the
        // time a fourth, asked after it, comes back.
        bool fourth = false;
        store.stringLater(account, this, [&](const std::optional<QString> &) { fourth = true; });
        QTRY_VERIFY(fourth);
        QVERIFY(!goneHeard);
        QVERIFY(store.deleteSecret(account));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestSecretStoreKeyring)
#include "tst_secretstore_keyring.moc"
