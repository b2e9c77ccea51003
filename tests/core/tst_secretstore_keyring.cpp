// Runs against the real secret service of the test session (gnome-keyring).
#include "core/SecretStore.h"
#include "platform/secrets/KeychainSecretBackend.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestSecretStoreKeyring : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTripThroughTheKeyring() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) QSKIP("no session bus");
        QTemporaryDir dir;
        KeychainSecretBackend backend;
        SecretStore store(backend, dir.path());
        const QString account = "quibra-test-" + QString::number(QCoreApplication::applicationPid());
        QVERIFY(store.write("first value", account));
        QVERIFY(store.write("secret-value-2\n", account));
        QCOMPARE(store.string(account).value(), QString("secret-value-2"));
        QVERIFY(store.deleteSecret(account));
        QVERIFY(!store.string(account));
        QVERIFY(store.deleteSecret(account));  // deleting again is no failure
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestSecretStoreKeyring)
#include "tst_secretstore_keyring.moc"
