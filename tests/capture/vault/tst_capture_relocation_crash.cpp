// Moving the captures to a new save folder is killed (SIGKILL) at random
// points of a 200-capture move, within one file system and onto another;
// the next start finishes or rolls back the move: every capture is in
// exactly one folder with exactly one record, each record's file exists,
// and titles and links stay with their captures.
#include "VaultTestSupport.h"

#include "capture/vault/CaptureHistoryIndex.h"
#include "capture/vault/CaptureMoveJournal.h"
#include "capture/vault/CaptureMoveRecovery.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int kCaptures = 200;
constexpr int kKillsPerFileSystem = 10;

QStringList visibleFiles(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

dev_t deviceOfFolder(const QString &path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(0);
}

}  // namespace

class TestCaptureRelocationCrash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void killedMidMove_data();
    void killedMidMove();
    void recoveryDecidesFromTheDisk_data();
    void recoveryDecidesFromTheDisk();
    void finishedRelocationIsANotice();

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
        if (otherFileSystem && deviceOfFolder(newDir) == deviceOfFolder(f.saveDir()))
            QSKIP("/dev/shm is on the same file system");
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
        // A move that ended before its kill point was reached has nothing
        // left to kill (and waiting for its end again would report none).
        if (!finishedFirst) {
            helper.kill();
            QVERIFY(helper.waitForFinished(30000));
        }
        const QStringList oldFiles = visibleFiles(f.saveDir());
        const QStringList newFiles = visibleFiles(newDir);
        const QString where = QStringLiteral("round %1, killed after %2 arrived%3: %4 old, %5 new")
                                  .arg(round)
                                  .arg(arrived)
                                  .arg(finishedFirst ? " (move had finished)" : "")
                                  .arg(oldFiles.size())
                                  .arg(newFiles.size());

        // The next start finishes the relocation.
        CaptureHistoryManager &vault = f.open();
        QTRY_VERIFY_WITH_TIMEOUT(!vault.isRelocating(), 60000);
        QVERIFY(f.waitForSync());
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
        QVERIFY2(afterNew.size() == kCaptures,
                 qPrintable(where + QStringLiteral(" → %1 old, %2 new").arg(afterOld.size()).arg(afterNew.size())));
        QCOMPARE(afterOld.size(), copy ? kCaptures : 0);
        for (const CaptureHistoryRecord &r : records) QCOMPARE(QFileInfo(r.filePath).absolutePath(), newDir);
        for (const QString &name : afterNew) QVERIFY(paths.contains(newDir + "/" + name));
        QVERIFY(!QFileInfo::exists(f.root() + "/relocation.json"));
        f.close();
    }
}

void TestCaptureRelocationCrash::recoveryDecidesFromTheDisk_data() {
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("state");        // the journal entry's
    QTest::addColumn<bool>("sourceThere");     // a file at the old place
    QTest::addColumn<QString>("destination");  // "none", "copy" (of the original) or "other"
    QTest::addColumn<QString>("recordAt");     // "source", "destination" or "elsewhere"
    QTest::addColumn<QString>("expectedAt");
    QTest::addColumn<bool>("sourceKept");
    QTest::newRow("renamed") << true << "planned" << false << "copy"
                             << "source"
                             << "destination" << false;
    QTest::newRow("copied, original left") << true << "planned" << true << "copy"
                                           << "source"
                                           << "destination" << false;
    QTest::newRow("copy not finished") << true << "planned" << true << "none"
                                       << "source"
                                       << "source" << true;
    QTest::newRow("someone else's file at the name") << true << "planned" << true << "other"
                                                     << "source"
                                                     << "source" << true;
    QTest::newRow("failed, a file at the name") << true << "failed" << true << "copy"
                                                << "source"
                                                << "source" << true;
    QTest::newRow("done, index already saved") << true << "done" << false << "copy"
                                               << "destination"
                                               << "destination" << false;
    QTest::newRow("copy mode keeps the original") << false << "planned" << true << "copy"
                                                  << "source"
                                                  << "destination" << true;
    QTest::newRow("record changed since") << true << "planned" << true << "copy"
                                          << "elsewhere"
                                          << "elsewhere" << true;
}

void TestCaptureRelocationCrash::recoveryDecidesFromTheDisk() {
    QFETCH(bool, move);
    QFETCH(QString, state);
    QFETCH(bool, sourceThere);
    QFETCH(QString, destination);
    QFETCH(QString, recordAt);
    QFETCH(QString, expectedAt);
    QFETCH(bool, sourceKept);
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("old"));
    QDir().mkpath(dir.filePath("new"));
    const QString source = dir.filePath("old/a.png");
    const QString target = dir.filePath("new/a.png");
    const QString elsewhere = dir.filePath("elsewhere.png");
    VaultFixture::writeFile(source, "original bytes");
    if (destination == "copy") QVERIFY(QFile::copy(source, target));
    if (destination == "other") VaultFixture::writeFile(target, "someone else's file");
    // A copy keeps its original's modification time.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(source).constData(), &st), 0);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (destination == "copy") ::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0);
    if (!sourceThere) QFile::remove(source);
    VaultFixture::writeFile(elsewhere, "edited");

    const auto place = [&](const QString &name) {
        return name == "source" ? source : name == "destination" ? target : elsewhere;
    };
    CaptureHistoryRecord record = VaultFixture::stillAt(dir.filePath("unused.png"), QDateTime::currentDateTimeUtc());
    record.filePath = place(recordAt);
    record.remoteURL = "https://quibra.example/s/a";
    // A scan adopted the arrival as a capture of its own.
    CaptureHistoryRecord adopted = record;
    adopted.id = QUuid::createUuid();
    adopted.filePath = target;
    adopted.remoteURL.reset();
    std::vector<CaptureHistoryRecord> records{record};
    if (recordAt != "destination" && destination == "copy" && expectedAt == "destination") records.push_back(adopted);

    CaptureMoveJournal::Journal journal{move, dir.filePath("new"), {}};
    const auto stateValue = state == "done"     ? CaptureMoveJournal::State::done
                            : state == "failed" ? CaptureMoveJournal::State::failed
                                                : CaptureMoveJournal::State::planned;
    journal.entries.push_back({record.id, source, target, stateValue});
    CaptureMoveRecovery::recover(journal, records);

    QCOMPARE(records.size(), size_t(1));
    QCOMPARE(records.front().id, record.id);
    QCOMPARE(records.front().filePath, place(expectedAt));
    QCOMPARE(records.front().remoteURL, record.remoteURL);
    QCOMPARE(QFileInfo::exists(source), sourceKept && sourceThere);
    // Nothing but a copy's original is ever removed.
    if (destination != "none") QVERIFY(QFileInfo::exists(target));
    QVERIFY(QFileInfo::exists(elsewhere));
}

// The relocation finished at start-up was asked for by nobody on screen: the
// user hears of its end in a notice, not only in the log.
void TestCaptureRelocationCrash::finishedRelocationIsANotice() {
    VaultFixture f;
    fill(f);
    const QString newDir = f.dir.path() + QStringLiteral("/New");
    QVERIFY(QDir().mkpath(newDir));
    f.settings->setRecordingPath(newDir);
    // Cut short before its first file arrived.
    const QString first = f.saveDir() + QStringLiteral("/Quibra Screenshot 000.png");
    CaptureMoveJournal::Journal journal{true, newDir, {}};
    journal.entries.push_back(
        {QUuid::createUuid(), first, newDir + "/Quibra Screenshot 000.png", CaptureMoveJournal::State::planned});
    QVERIFY(CaptureMoveJournal::write(f.root() + "/relocation.json", journal));

    CaptureHistoryManager &vault = f.open();
    QTRY_VERIFY_WITH_TIMEOUT(!vault.isRelocating(), 60000);
    QCOMPARE(visibleFiles(newDir).size(), kCaptures);
    // The notice is posted to the main thread once the move has ended.
    QTRY_COMPARE_WITH_TIMEOUT(f.notifier.notices.size(), 1, 10000);
    QCOMPARE(f.notifier.notices.first().title, QStringLiteral("Save folder change finished"));
    QCOMPARE(f.notifier.notices.first().body,
             QStringLiteral("Moved %1 captures to the new folder. The change was cut short last time.").arg(kCaptures));
    f.close();
}

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestCaptureRelocationCrash)
#include "tst_capture_relocation_crash.moc"
