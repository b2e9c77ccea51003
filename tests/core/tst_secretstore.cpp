/*
 * Checks how SecretStore joins a keyring backend with plain files left in a legacy folder, using a
 * fake backend whose items and failure switches the tests set directly. A read tries the keyring
 * first and turns to the account's .secret file when the item is missing, blank or not UTF-8. A
 * value found in the file moves into the keyring, and the file goes only after that write has
 * succeeded.
 */
#include "FakeSecretBackend.h"
#include "testing/LogCapture.h"
#include "core/SecretStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSecretStore : public QObject {
    Q_OBJECT

    static void writeLegacy(const QString &path, const QByteArray &data) {
        QFile f(path);
        // QVERIFY returns from this helper alone: a failed open marks the test as failed, but the
        // calling test runs on.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

private Q_SLOTS:
    void readsTrimmedAndNothingWhenEmpty() {
        LogCapture log;
        QTemporaryDir dir;
        FakeSecretBackend backend;
        SecretStore store(backend, dir.path());
        QVERIFY(!store.string("licenseKey"));
        backend.items["licenseKey"] = "abc123\n";
        QCOMPARE(store.string("licenseKey").value(), QString("abc123"));
        QVERIFY(!log.contains("failed"));
    }

    void legacyFileMovesIntoKeyring() {
        LogCapture log;
        QTemporaryDir dir;
        FakeSecretBackend backend;
        // Three spaces trim to nothing, which counts as no secret and lets the legacy file be
        // read.
        backend.items["licenseKey"] = "   ";
        SecretStore store(backend, dir.path());
        writeLegacy(dir.filePath("licenseKey.secret"), "key-from-file\n");
        QCOMPARE(store.string("licenseKey").value(), QString("key-from-file"));
        // The keyring receives the trimmed value, without the file's line break.
        QCOMPARE(backend.items["licenseKey"], QByteArray("key-from-file"));
        QVERIFY(!QFile::exists(dir.filePath("licenseKey.secret")));
        QVERIFY(!log.contains("key-from-file"));  // never logged
    }

    void legacyFileStaysWhenKeyringWriteFails() {
        LogCapture log;
        QTemporaryDir dir;
        FakeSecretBackend backend;
        backend.failWrites = true;
        SecretStore store(backend, dir.path());
        writeLegacy(dir.filePath("licenseKey.secret"), "k1");
        // The caller still gets the key when the move fails, and the file stays because it is then
        // the only copy.
        QCOMPARE(store.string("licenseKey").value(), QString("k1"));
        QVERIFY(QFile::exists(dir.filePath("licenseKey.secret")));
        QVERIFY(log.contains("secret write failed — 2"));
        backend.failWrites = false;
        QCOMPARE(store.string("licenseKey").value(), QString("k1"));  // tried again
        QVERIFY(!QFile::exists(dir.filePath("licenseKey.secret")));
    }

    void nonUtf8ItemFallsBackToLegacyFile() {
        LogCapture log;
        QTemporaryDir dir;
        FakeSecretBackend backend;
        // The byte 0xff never occurs in UTF-8, so decoding has to fail.
        backend.items["licenseKey"] = QByteArray("\xff\xfe\x80", 3);
        SecretStore store(backend, dir.path());
        writeLegacy(dir.filePath("licenseKey.secret"), "legacy");
        QCOMPARE(store.string("licenseKey").value(), QString("legacy"));
        QVERIFY(log.contains("keychain read returned something that isn't a UTF-8 string"));
    }

    void writeTwiceKeepsOneItem() {
        QTemporaryDir dir;
        FakeSecretBackend backend;
        SecretStore store(backend, dir.path());
        QVERIFY(store.write("one", "licenseKey"));
        QVERIFY(store.write("two", "licenseKey"));
        QCOMPARE(backend.items.size(), 1);
        QCOMPARE(store.string("licenseKey").value(), QString("two"));
    }

    void deleteIsFinal() {
        LogCapture log;
        QTemporaryDir dir;
        FakeSecretBackend backend;
        SecretStore store(backend, dir.path());
        QVERIFY(store.deleteSecret("licenseKey"));  // nothing there: fine, nothing logged
        QVERIFY(log.text().isEmpty());
        backend.items["licenseKey"] = "k";
        // Both copies must go: a file left behind would bring "stale" back through the fallback at
        // the next read.
        writeLegacy(dir.filePath("licenseKey.secret"), "stale");
        QVERIFY(store.deleteSecret("licenseKey"));
        QVERIFY(!store.string("licenseKey"));
        backend.failRemoves = true;
        // Nothing is stored by now, and an absent item alone deletes successfully, so this false
        // comes from the backend's failure.
        QVERIFY(!store.deleteSecret("licenseKey"));
        QVERIFY(log.contains("keychain delete failed — The keyring is locked (2)"));
    }

    void legacyNames() {
        QTemporaryDir dir;
        FakeSecretBackend backend;
        SecretStore store(backend, "/x");
        // The slash becomes an underscore, so an account name stays one file name inside the
        // folder. The path is only built, so "/x" need not exist.
        QCOMPARE(store.legacyFilePath("a/b"), QString("/x/a_b.secret"));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
