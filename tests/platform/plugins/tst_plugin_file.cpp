// Loading optional parts of the program: a file that others can change is
// never loaded as code, and each way of not loading says which it was.
#include "platform/PluginFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kName = QStringLiteral("quibra_test_plugin.so");

// Permissions are set after the file is closed, because the mode it gets on creation depends on
// the umask; setting them explicitly gives a row its group or other write bit on any machine.
void writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QVERIFY(file.setPermissions(permissions));
}

}  // namespace

class TestPluginFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadingSaysWhyNot_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("permissions");
        QTest::addColumn<int>("failure");
        // Each row that adds a write bit differs from this base by that one bit, so the bit alone
        // accounts for the expected failure.
        const int own = int(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        QTest::newRow("missing") << false << own << int(PluginFile::Loaded::Failure::missing);
        QTest::newRow("writable by the group")
            << true << (own | int(QFileDevice::WriteGroup)) << int(PluginFile::Loaded::Failure::untrusted);
        QTest::newRow("writable by anyone")
            << true << (own | int(QFileDevice::WriteOther)) << int(PluginFile::Loaded::Failure::untrusted);
        // The permissions pass here, so loading gets as far as the contents, which are plain text.
        QTest::newRow("not a library") << true << own << int(PluginFile::Loaded::Failure::notLoadable);
    }

    void loadingSaysWhyNot() {
        QFETCH(bool, present);
        QFETCH(int, permissions);
        QFETCH(int, failure);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        if (present) writeFile(folder.filePath(kName), "not an ELF file", QFileDevice::Permissions(permissions));
        // The folder is new for each row, so the variable has to be set again before each load.
        qputenv("QUIBRA_PLUGIN_DIR", QFile::encodeName(folder.path()));
        const PluginFile::Loaded loaded = PluginFile::loadQtPlugin(kName);
        QCOMPARE(int(loaded.failure), failure);
        QVERIFY(loaded.instance == nullptr);
        // The temporary folder may be reached through a symbolic link, so the canonical form is
        // compared. It is empty for a file that does not exist, hence the check on `present`.
        if (present) QCOMPARE(loaded.path, QFileInfo(folder.filePath(kName)).canonicalFilePath());
        if (failure == int(PluginFile::Loaded::Failure::notLoadable)) QVERIFY(!loaded.error.isEmpty());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestPluginFile)
#include "tst_plugin_file.moc"
