// Moving the captures to a new save folder is killed (SIGKILL) at random
// points of a 200-capture move, within one file system and onto another;
// the next start finishes or rolls back the move: every capture is in
// exactly one folder with exactly one record, each record's file exists,
// and titles and links stay with their captures.
#include "VaultTestSupport.h"

#include "capture/vault/CaptureHistoryIndex.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <sys/stat.h>

namespace {

constexpr int kCaptures = 200;
constexpr int kKillsPerFileSystem = 10;

QStringList visibleFiles(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

dev_t deviceOf(const QString &path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(0);
}

}  // namespace

class TestCaptureRelocationCrash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void killedMidMove_data();
    void killedMidMove();

private:
    // 200 captures in the save folder, each with its own title and link.
    static void fill(VaultFixture &f);
};

void TestCaptureRelocationCrash::fill(VaultFixture &f) {
    f.settings->setHistoryMaxItems(1000);
    std::vector<CaptureHistoryRecord> records;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < kCaptures; ++i) {
        const QString path = f.saveDir() + QStringLiteral("/Quibra Screenshot %1.png").arg(i, 3, 10, QChar('0'));
        // Each file differs, and is big enough that a copy takes a moment.
        CaptureHistoryRecord r = VaultFixture::stillAt(path, now.addSecs(-i), QStringLiteral("Capture %1").arg(i));
        QImage image(64, 64 + i, QImage::Format_RGB32);
        image.fill(QColor::fromRgb(QRandomGenerator::global()->generate()));
        QVERIFY(image.save(path, "png"));
        r.width = 64;
        r.height = 64 + i;
        r.remoteURL = QStringLiteral("https://quibra.example/s/%1").arg(i);
        records.push_back(r);
    }
    QDir().mkpath(f.root());
    VaultFixture::writeFile(f.indexPath(), *CaptureHistoryIndex::encode(records));
}

void TestCaptureRelocationCrash::killedMidMove_data() {
    QTest::addColumn<bool>("otherFileSystem");
    QTest::addColumn<QString>("mode");
    QTest::newRow("same file system, move") << false << "move";
    QTest::newRow("another file system, move") << true << "move";
    QTest::newRow("another file system, copy") << true << "copy";
}

void TestCaptureRelocationCrash::killedMidMove() {
    QFETCH(bool, otherFileSystem);
    QFETCH(QString, mode);
    const bool copy = mode == "copy";
    QTemporaryDir shm(QStringLiteral("/dev/shm/quibra-relocation-XXXXXX"));
    const int rounds = copy ? kKillsPerFileSystem / 2 : kKillsPerFileSystem;
    for (int round = 0; round < rounds; ++round) {
        VaultFixture f;
        const QString newDir = otherFileSystem ? shm.path() + QStringLiteral("/round-%1").arg(round)
                                               : f.dir.path() + QStringLiteral("/New");
        QVERIFY(QDir().mkpath(newDir));
        if (otherFileSystem && deviceOf(newDir) == deviceOf(f.saveDir())) QSKIP("/dev/shm is on the same file system");
        fill(f);
        f.settings->setRecordingPath(newDir);  // stored first, as the preferences do

        QProcess helper;
        helper.start(QUIBRA_RELOCATION_HELPER, {f.dir.path(), f.saveDir(), newDir, mode});
        QVERIFY(helper.waitForStarted());
        QByteArray output;
        QDeadlineTimer started(60000);
        while (!output.contains("moving") && helper.state() == QProcess::Running && !started.hasExpired()) {
            helper.waitForReadyRead(100);
            output += helper.readAllStandardOutput();
        }
        QVERIFY2(output.contains("moving"), helper.readAllStandardError().constData());
        // A random point of the move, taken from its progress rather than
        // from the clock: the kill lands after that many captures arrived.
        const int arrived = QRandomGenerator::global()->bounded(kCaptures + 1);
        bool finishedFirst = false;
        while (!(finishedFirst = helper.waitForFinished(1)) && visibleFiles(newDir).size() < arrived) {
        }
        helper.kill();
        QVERIFY(helper.waitForFinished(30000));
        const QStringList oldFiles = visibleFiles(f.saveDir());
        const QStringList newFiles = visibleFiles(newDir);
        const QString where = QStringLiteral("round %1, killed after %2 arrived%3: %4 old, %5 new")
                                  .arg(round)
                                  .arg(arrived)
                                  .arg(finishedFirst ? " (move had finished)" : "")
                                  .arg(oldFiles.size())
                                  .arg(newFiles.size());

        // The next start.
        CaptureHistoryManager &vault = f.open();
        const auto &records = vault.records();
        QVERIFY2(records.size() == size_t(kCaptures),
                 qPrintable(where + QStringLiteral(", %1 records").arg(records.size())));
        QSet<QString> paths;
        QSet<QString> titles;
        for (const CaptureHistoryRecord &r : records) {
            QVERIFY2(QFileInfo::exists(r.filePath), qPrintable(where + ": missing " + r.filePath));
            paths.insert(r.filePath);
            // The title and link stay together.
            const QString n = r.title.section(' ', 1);
            QCOMPARE(r.remoteURL.value_or(QString()), "https://quibra.example/s/" + n);
            titles.insert(r.title);
        }
        QCOMPARE(paths.size(), kCaptures);
        QCOMPARE(titles.size(), kCaptures);
        // Every capture in exactly one folder (with copy: the records follow
        // the copies, the originals stay), and no file without its record.
        const QStringList afterOld = visibleFiles(f.saveDir());
        const QStringList afterNew = visibleFiles(newDir);
        if (copy) {
            QCOMPARE(afterOld.size(), kCaptures);
        } else {
            QVERIFY2(afterOld.size() + afterNew.size() == kCaptures,
                     qPrintable(where + QStringLiteral(" → %1 old, %2 new").arg(afterOld.size()).arg(afterNew.size())));
            for (const QString &name : afterOld) QVERIFY2(!afterNew.contains(name), qPrintable(where + ": " + name));
        }
        for (const QString &name : afterNew) QVERIFY(paths.contains(newDir + "/" + name));
        QVERIFY(!QFileInfo::exists(f.root() + "/relocation.json"));
        f.close();
    }
}

QTEST_MAIN(TestCaptureRelocationCrash)
#include "tst_capture_relocation_crash.moc"
