/*
 * Exercises changes to a capture vault through its manager: marking uploads, editing details,
 * deleting, clearing, trimming, relocating and following a rewritten video file. A typical test
 * creates files in a VaultFixture, writes an index that names them, opens the manager on it,
 * performs an operation and then checks three places: the records in memory, the files on disk and
 * the notices collected by the fixture. Where the index is checked as well, settle() comes first
 * and the file is then decoded afresh, so the comparison covers what was saved and not just what
 * is held in memory. A few tests need no vault and call the helpers for notice text, resolution
 * labels and rounding directly.
 */
#include "VaultTestSupport.h"

#include "capture/vault/CaptureHistoryIndex.h"
#include "capture/vault/CaptureRecordRemoval.h"
#include "capture/vault/CaptureVideoFacts.h"
#include "testing/FfmpegFixtures.h"

#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

namespace {

// Decodes the index straight from disk, bypassing the open manager, so a change that reached
// memory but was not saved shows up as a difference.
std::vector<CaptureHistoryRecord> readIndex(const QString &path) {
    return CaptureHistoryIndex::decode(VaultFixture::readFile(path)).records;
}

// A vault holding the given records (written as its index before opening).
CaptureHistoryManager &openWith(VaultFixture &f, const std::vector<CaptureHistoryRecord> &records) {
    // The index has to be on disk before open(), because these records reach the manager only by
    // being loaded from it. The encoded result is dereferenced unchecked, so the records passed in
    // must be encodable.
    VaultFixture::writeFile(f.indexPath(), *CaptureHistoryIndex::encode(records));
    return f.open();
}

// Gives records of one test distinct ages: 1 is newer than 2, and 2 means 120 seconds before now,
// in UTC.
QDateTime minutesAgo(int minutes) {
    return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes);
}

}  // namespace

// Each private slot is a test of its own with its own fixture, so no state passes between them. Qt
// Test runs a slot ending in _data first, then calls the slot of the same name once for each row
// it added.
class TestCaptureHistoryOperations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The title decides whether the sync hook fires, while byPath picks the markUploaded overload.
    // A real title is tried through both overloads, so they must agree on pushing.
    void markUploadedPushesOnlyRealNames_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("byPath");
        QTest::addColumn<bool>("pushed");
        QTest::newRow("generic title, by path") << "Screenshot" << true << false;
        QTest::newRow("blank title, by id") << " \t " << false << false;
        QTest::newRow("real title, by path") << "Quarterly plan" << true << true;
        QTest::newRow("real title, by id") << "Quarterly plan" << false << true;
    }
    void markUploadedPushesOnlyRealNames() {
        QFETCH(QString, title);
        QFETCH(bool, byPath);
        QFETCH(bool, pushed);
        VaultFixture f;
        const auto r = VaultFixture::stillAt(f.saveDir() + "/a.png", minutesAgo(1), title);
        auto &vault = openWith(f, {r});
        QList<QUuid> pushes;
        vault.setMetadataSyncHook([&](const CaptureHistoryRecord &rec) { pushes.append(rec.id); });
        const QString link = QStringLiteral("https://example.test/s/1");
        if (byPath) {
            vault.markUploaded(r.filePath, link);
        } else {
            vault.markUploaded(r.id, link);
        }
        // The link is stored in every row, including those where the title is too generic to push.
        QCOMPARE(vault.records()[0].remoteURL, std::optional<QString>(link));
        QCOMPARE(pushes.size(), pushed ? 1 : 0);
        vault.markUploaded(f.saveDir() + "/unknown.png", link);  // no record: nothing
        f.settle();
        // The call with the unknown path must not have added or altered a record, either in memory
        // or in the saved index.
        QVERIFY(readIndex(f.indexPath()) == vault.records());
    }

    // Starts from a title and caption that are both marked automatic, then makes three edits that
    // build on one another: change nothing, replace the title and clear the caption, then set a
    // caption.
    void updateDetailsTrimsAndKeepsUserNames() {
        VaultFixture f;
        auto r = VaultFixture::stillAt(f.saveDir() + "/a.png", minutesAgo(1), QStringLiteral("Auto title"));
        r.titleIsAuto = true;
        r.caption = QStringLiteral("auto caption");
        r.captionIsAuto = true;
        auto &vault = openWith(f, {r});
        int pushes = 0;
        vault.setMetadataSyncHook([&](const CaptureHistoryRecord &) { ++pushes; });

        // A title that trims to nothing keeps the old one together with its automatic mark, and
        // nullopt leaves the caption alone.
        vault.updateDetails(r.id, QStringLiteral("   "), std::nullopt);
        QCOMPARE(vault.records()[0].title, QStringLiteral("Auto title"));
        QVERIFY(vault.records()[0].titleIsAuto);
        QCOMPARE(vault.records()[0].caption, std::optional<QString>(QStringLiteral("auto caption")));
        QVERIFY(vault.records()[0].captionIsAuto);

        // A caption that is present but blank is different from nullopt: it clears the stored
        // caption and its automatic mark. A real title is trimmed at both ends, newline and tab
        // included, and stops being automatic.
        vault.updateDetails(r.id, QStringLiteral("\n My title \t"), QStringLiteral(" "));
        QCOMPARE(vault.records()[0].title, QStringLiteral("My title"));
        QVERIFY(!vault.records()[0].titleIsAuto);
        QVERIFY(!vault.records()[0].caption);
        QVERIFY(!vault.records()[0].captionIsAuto);

        vault.updateDetails(r.id, QString(), QStringLiteral(" A note "));
        QCOMPARE(vault.records()[0].caption, std::optional<QString>(QStringLiteral("A note")));
        // One push per call, counting the first, which left title and caption as they were.
        QCOMPARE(pushes, 3);
        f.settle();
        QVERIFY(readIndex(f.indexPath()) == vault.records());
    }

    // Three records cover the cases: one with its own original and edit file, one whose original
    // path points elsewhere, and one whose file is already gone.
    void deleteMovesToTrashAndRemovesOnlyOwnSidecars() {
        VaultFixture f;
        QDir().mkpath(f.root() + "/Original");
        QDir().mkpath(f.root() + "/Edits");
        auto own = VaultFixture::stillAt(f.saveDir() + "/own.png", minutesAgo(1));
        // The original and the edit file are both named after the record's id inside the vault's
        // folders, which is what sets them apart from the foreign path below.
        own.originalPath = f.root() + "/Original/" + own.idText() + ".png";
        VaultFixture::writeFile(*own.originalPath, "original");
        VaultFixture::writeFile(f.root() + "/Edits/" + own.idText() + ".json", "{}");
        // An index naming some other file as the original must not get it deleted.
        auto foreign = VaultFixture::stillAt(f.saveDir() + "/foreign.png", minutesAgo(2));
        const QString userFile = f.dir.path() + "/precious.png";
        VaultFixture::writeFile(userFile, "precious");
        foreign.originalPath = userFile;
        auto missing = VaultFixture::stillAt(f.saveDir() + "/missing.png", minutesAgo(3));
        QFile::remove(missing.filePath);
        auto &vault = openWith(f, {own, foreign, missing});
        QSignalSpy invalidated(&vault, &CaptureHistoryManager::thumbnailsInvalidated);

        QVERIFY(vault.deleteRecord(own));
        QVERIFY(QFileInfo::exists(VaultFixture::trashFiles() + "/own.png"));
        QVERIFY(!QFileInfo::exists(*own.originalPath));
        QVERIFY(!QFileInfo::exists(f.root() + "/Edits/" + own.idText() + ".json"));
        QVERIFY(vault.deleteRecord(foreign));
        QCOMPARE(VaultFixture::readFile(userFile), QByteArray("precious"));
        QVERIFY(vault.deleteRecord(missing));  // already gone outside the app
        QVERIFY(vault.records().empty());
        // One signal per deletion, also for the record that had no file left to move.
        QCOMPARE(invalidated.count(), 3);
        QVERIFY(f.notifier.notices.isEmpty());
        f.settle();
        QVERIFY(readIndex(f.indexPath()).empty());
    }

    // A view may hold an old copy of a record. Deleting it acts on the
    // vault's current record: a file another record now owns, or the old
    // file a copying relocation left behind, is never trashed.
    void deleteUsesTheCurrentRecord() {
        // Two stale copies are prepared: the path of one is taken over by another record, and the
        // other is relocated to a new folder.
        VaultFixture f;
        const QString newDir = f.dir.path() + "/NewSaves";
        QDir().mkpath(newDir);
        const auto replaced = VaultFixture::stillAt(f.saveDir() + "/same.png", minutesAgo(2));
        const auto moved = VaultFixture::stillAt(f.saveDir() + "/moved.png", minutesAgo(3));
        auto &vault = openWith(f, {replaced, moved});
        // Same file path but a new id, so inserting it displaces the record that held the path
        // before. The check below that replaced.id is no longer found depends on this.
        auto newer = replaced;
        newer.id = QUuid::createUuid();
        newer.title = QStringLiteral("Newer");
        vault.insert(newer);
        f.settle();
        f.settings->setRecordingPath(newDir);  // the user picked the new folder
        // Copy mode leaves the old files where they were, so moved.png now exists in both folders
        // and the test can tell which of the two a delete picks.
        QVERIFY(f.relocate(f.saveDir(), newDir, CaptureHistoryManager::RelocateMode::copy));
        QVERIFY(!vault.record(replaced.id));
        QCOMPARE(vault.record(moved.id)->filePath, newDir + "/moved.png");

        QVERIFY(vault.deleteRecord(replaced));  // no longer listed: nothing to do
        // This local copy still names the old folder, the same path the stale record holds. Going
        // by that path instead of the id would have trashed the file.
        QVERIFY(QFileInfo::exists(newer.filePath));
        QVERIFY(vault.record(newer.id));

        QVERIFY(vault.deleteRecord(moved));  // the stale copy still names the old folder
        QVERIFY(!vault.record(moved.id));
        // The file left in the old folder survives, and the one in the new folder is gone, so the
        // path came from the vault's record and not from the argument.
        QVERIFY(QFileInfo::exists(moved.filePath));
        QVERIFY(!QFileInfo::exists(newDir + "/moved.png"));
        f.settle();
        QVERIFY(readIndex(f.indexPath()) == vault.records());
    }

    // Delete and clear trash only regular files inside the vault's folders or
    // the current save folder, judged on the real path. Anything else a
    // record names (the user's own video, a link, a folder) is left exactly
    // where it is, while the record itself leaves the vault.
    void deleteAndClearLeaveOutsideFilesButDropTheRecord_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("viaClear");
        // Six kinds of path, each deleted singly and by clear, make twelve rows.
        for (const bool viaClear : {false, true}) {
            const char *how = viaClear ? ", clear" : ", delete";
            QTest::newRow(QByteArray("absolute path outside") + how) << "outside" << viaClear;
            QTest::newRow(QByteArray("dot-dot out of Media") + how) << "dotdot" << viaClear;
            QTest::newRow(QByteArray("link in Media to an outside file") + how) << "link" << viaClear;
            QTest::newRow(QByteArray("file under a linked folder in Media") + how) << "linked folder" << viaClear;
            QTest::newRow(QByteArray("a folder inside Media") + how) << "folder" << viaClear;
            QTest::newRow(QByteArray("the save folder itself") + how) << "save folder" << viaClear;
        }
    }
    void deleteAndClearLeaveOutsideFilesButDropTheRecord() {
        QFETCH(QString, kind);
        QFETCH(bool, viaClear);
        VaultFixture f;
        const QString media = f.root() + "/Media";
        const QString outsideDir = f.dir.path() + "/outside";
        const QString precious = outsideDir + "/precious.png";
        QDir().mkpath(media);
        QDir().mkpath(outsideDir);
        VaultFixture::writeFile(precious, "precious");
        QString path;
        if (kind == "outside") path = precious;
        // The text begins with the Media folder, but the three steps up leave Media, the vault
        // root and the root's parent. A check on the unresolved prefix would accept it.
        if (kind == "dotdot") path = media + "/../../../outside/precious.png";
        // The assignment inside the call sets path to the link itself, so the record names the
        // link and not its target.
        if (kind == "link") QVERIFY(QFile::link(precious, path = media + "/link.png"));
        if (kind == "linked folder") {
            QVERIFY(QFile::link(outsideDir, media + "/evil"));
            // Here the last component is an ordinary file and only a parent folder is a link, so
            // testing the file alone for being a link would not catch it.
            path = media + "/evil/precious.png";
        }
        if (kind == "folder") QVERIFY(QDir().mkpath(path = media + "/sub"));
        if (kind == "save folder") path = f.saveDir();
        // The helper fills in a complete record and creates its file. That file is removed again
        // and the record pointed at the path under test.
        auto record = VaultFixture::stillAt(f.saveDir() + "/placeholder.png", minutesAgo(1));
        QFile::remove(record.filePath);
        record.filePath = path;
        const auto ours = VaultFixture::stillAt(f.saveDir() + "/ours.png", minutesAgo(2));
        auto &vault = openWith(f, {record, ours});
        QCOMPARE(vault.records().size(), size_t(2));
        // Only the record under test counts as staying in place; ours.png lies in the save folder
        // and can be trashed.
        QCOMPARE(vault.countLeftInPlace(), 1);

        if (viaClear) {
            // Zero means no capture was kept for want of trashing. A file left in place on purpose
            // is not a failure, so clear reports nothing, whereas a single delete tells the user
            // below.
            QCOMPARE(vault.clear(), 0);
            QVERIFY(vault.records().empty());
            QVERIFY(QFileInfo::exists(VaultFixture::trashFiles() + "/ours.png"));
            QVERIFY(f.notifier.notices.isEmpty());
        } else {
            QVERIFY(vault.deleteRecord(record));
            QCOMPARE(vault.records().size(), size_t(1));
            QCOMPARE(f.notifier.notices.size(), 1);
            QCOMPARE(f.notifier.notices[0].title, QStringLiteral("Removed from Vault"));
            QCOMPARE(f.notifier.notices[0].body, QFileInfo(path).fileName() + " stays in its folder.");
        }
        QCOMPARE(VaultFixture::readFile(precious), QByteArray("precious"));
        // exists() follows links, so the second test accepts a link by itself, whatever its
        // target.
        QVERIFY(QFileInfo::exists(path) || QFileInfo(path).isSymLink());
        f.settle();
        QVERIFY(readIndex(f.indexPath()) == vault.records());
    }

    void deleteThatCannotTrashKeepsRecordAndTells() {
        VaultFixture f;
        // 240 letters plus the extension give a 244-character name, which the file system accepts
        // but the move to the trash does not. The clear test below shows that a short name removes
        // the obstacle.
        const auto stuck = VaultFixture::stillAt(f.saveDir() + "/" + QString(240, 'y') + ".png", minutesAgo(1));
        auto &vault = openWith(f, {stuck});
        f.settings->setNotificationSoundsEnabled(true);
        QVERIFY(!vault.deleteRecord(stuck));
        QCOMPARE(vault.records().size(), size_t(1));
        QVERIFY(QFileInfo::exists(stuck.filePath));
        QCOMPARE(f.notifier.notices.size(), 1);
        QCOMPARE(f.notifier.notices[0].title, QStringLiteral("Couldn't Move to Trash"));
        // Not a permissions fault: the notice names the file, not permissions.
        QCOMPARE(f.notifier.notices[0].body,
                 "1 capture stayed in the Vault. The Trash could not take " + stuck.filePath + ".");
        QVERIFY(f.notifier.notices[0].sound);
        QVERIFY(f.notifier.notices[0].critical);
    }

    // The count chooses singular or plural and the tail: 3 failures name the first path and add
    // "(and 2 more)", while 1 has no tail. The flag chooses between the advice on permissions and
    // the general wording.
    void trashFailureTellsTheReason_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("permission");
        QTest::addColumn<QString>("body");
        QTest::newRow("one, permissions") << 1 << true
                                          << "1 capture stayed in the Vault. Check the file permissions of /s/a.png "
                                             "and try again.";
        QTest::newRow("three, permissions") << 3 << true
                                            << "3 captures stayed in the Vault. Check the file permissions of "
                                               "/s/a.png (and 2 more) and try again.";
        QTest::newRow("two, other fault")
            << 2 << false << "2 captures stayed in the Vault. The Trash could not take /s/a.png (and 1 more).";
    }
    void trashFailureTellsTheReason() {
        QFETCH(int, count);
        QFETCH(bool, permission);
        QFETCH(QString, body);
        QCOMPARE(CaptureRecordRemoval::trashFailureBody(count, {QStringLiteral("/s/a.png"), permission}), body);
    }

    // A folder the user may not write keeps its file: the record stays and
    // the notice asks about permissions. Root ignores folder modes, so the
    // case only runs for an ordinary user.
    void deleteFromReadOnlyFolderAsksAboutPermissions() {
        if (::geteuid() == 0) QSKIP("root may write any folder");
        VaultFixture f;
        const auto locked = VaultFixture::stillAt(f.saveDir() + "/locked.png", minutesAgo(1));
        auto &vault = openWith(f, {locked});
        // Moving a file away needs write permission on its folder, not on the file, so the folder
        // is what gets locked.
        QFile::setPermissions(f.saveDir(), QFile::ReadOwner | QFile::ExeOwner);
        const bool deleted = vault.deleteRecord(locked);
        // Write permission comes back before any check, because a failing QVERIFY returns from the
        // test at once and would leave the folder locked.
        QFile::setPermissions(f.saveDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!deleted);
        QCOMPARE(f.notifier.notices.size(), 1);
        QCOMPARE(f.notifier.notices[0].body, CaptureRecordRemoval::trashFailureBody(1, {locked.filePath, true}));
    }

    void clearKeepsOnlyWhatCouldNotBeTrashed() {
        VaultFixture f;
        QDir().mkpath(f.root() + "/Media");
        const auto media = VaultFixture::stillAt(f.root() + "/Media/m.png", minutesAgo(1));
        const auto saved = VaultFixture::stillAt(f.saveDir() + "/s.png", minutesAgo(2));
        const auto stuck = VaultFixture::stillAt(f.saveDir() + "/" + QString(240, 'z') + ".png", minutesAgo(3));
        auto &vault = openWith(f, {media, saved, stuck});
        // The return value is the number of records kept, here only the one with the overlong
        // name.
        QCOMPARE(vault.clear(), 1);
        QCOMPARE(vault.records().size(), size_t(1));
        QCOMPARE(vault.records()[0].id, stuck.id);
        QVERIFY(!QFileInfo::exists(media.filePath));
        QVERIFY(!QFileInfo::exists(saved.filePath));  // the save folder is cleared too
        QCOMPARE(f.notifier.notices.size(), 1);
        QVERIFY(f.notifier.notices[0].body.startsWith(QStringLiteral("1 capture stayed in the Vault.")));

        // The file is renamed on disk first, then the record is inserted again under its old id
        // with the new path. The second clear can then trash it and must end with an empty vault.
        QFile::rename(stuck.filePath, f.saveDir() + "/short.png");
        auto renamed = vault.records()[0];
        renamed.filePath = f.saveDir() + "/short.png";
        vault.insert(renamed);
        f.settle();
        QCOMPARE(vault.clear(), 0);
        // Still the notice from the first clear; a clear that succeeds adds none.
        QCOMPARE(f.notifier.notices.size(), 1);
        f.settle();
        QVERIFY(readIndex(f.indexPath()).empty());
    }

    void sizesAndTrim() {
        VaultFixture f;
        auto a = VaultFixture::stillAt(f.saveDir() + "/a.png", minutesAgo(1));
        VaultFixture::writeFile(a.filePath, QByteArray(1500, 'a'));
        auto b = VaultFixture::stillAt(f.saveDir() + "/b.png", minutesAgo(2));
        VaultFixture::writeFile(b.filePath, QByteArray(2500, 'b'));
        auto gone = VaultFixture::stillAt(f.saveDir() + "/gone.mp4", minutesAgo(3));
        gone.kind = CaptureHistoryKind::video;
        gone.duration = 30;
        QFile::remove(gone.filePath);
        auto &vault = openWith(f, {a, b, gone});

        // The expected text is built with the same locale, since the decimal sign varies. With one
        // decimal in SI units, 1500 bytes is 1.5 kB in English.
        QCOMPARE(vault.fileSizeString(a),
                 std::optional<QString>(QLocale().formattedDataSize(1500, 1, QLocale::DataSizeSIFormat)));
        QVERIFY(!vault.fileSizeString(gone));
        // 1500 + 2500; the missing video adds nothing and does not spoil the sum.
        QCOMPARE(vault.totalDiskUsageBytes(), int64_t(4000));

        QSignalSpy invalidated(&vault, &CaptureHistoryManager::thumbnailsInvalidated);
        vault.applyTrim(gone.id, 12);
        // An unknown id changes nothing and sends no signal, which is why the count below is 1
        // after two calls.
        vault.applyTrim(QUuid::createUuid(), 5);
        QCOMPARE(vault.record(gone.id)->duration, std::optional<int64_t>(12));
        QCOMPARE(vault.record(gone.id)->title, gone.title);
        QCOMPARE(invalidated.count(), 1);
        f.settle();
        QVERIFY(readIndex(f.indexPath()) == vault.records());
    }

    // A short name needs both sides to match: 1728×1080 has the height of 1080p but not its width,
    // and a portrait frame is not turned round to match. Other sizes are written as width×height.
    void videoLabelsAsPeopleReadThem_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("label");
        QTest::newRow("1080p") << QSize(1920, 1080) << "1080p";
        QTest::newRow("720p") << QSize(1280, 720) << "720p";
        QTest::newRow("4K") << QSize(3840, 2160) << "4K";
        QTest::newRow("an area") << QSize(880, 480) << QString::fromUtf8("880×480");
        QTest::newRow("a window as tall as 1080p") << QSize(1728, 1080) << QString::fromUtf8("1728×1080");
        QTest::newRow("portrait") << QSize(1080, 1920) << QString::fromUtf8("1080×1920");
    }
    void videoLabelsAsPeopleReadThem() {
        QFETCH(QSize, size);
        QFETCH(QString, label);
        QCOMPARE(CaptureVideoFacts::resolutionLabel(size), label);
    }

    // Rounding goes to the nearest second, so 12.55 gives 13 and 12.49 gives 12. A result of 0 is
    // still a value, whereas NaN and negative lengths give nothing.
    void videoSecondsRoundToTheNearest() {
        QCOMPARE(CaptureVideoFacts::roundedSeconds(12.55), std::optional<int64_t>(13));
        QCOMPARE(CaptureVideoFacts::roundedSeconds(12.49), std::optional<int64_t>(12));
        QCOMPARE(CaptureVideoFacts::roundedSeconds(0.4), std::optional<int64_t>(0));
        QVERIFY(!CaptureVideoFacts::roundedSeconds(std::nan("")));
        QVERIFY(!CaptureVideoFacts::roundedSeconds(-1));
    }

    // A take is listed with the recorder's figures; the record then follows
    // its file: its real length (rounded) and size, and again after a trim
    // rewrote the file in place.
    void recordingsFollowTheirFile() {
        QVERIFY2(FfmpegFixtures::available(), "ffmpeg and ffprobe are needed (scripts/install-deps.sh)");
        VaultFixture f;
        auto &vault = openWith(f, {});
        const QString path = f.saveDir() + "/take.mp4";
        QVERIFY(FfmpegFixtures::makeVideo(path, "color=c=gray:size=880x480:rate=30", 2.6));
        CaptureHistoryRecord take = VaultFixture::stillAt(f.saveDir() + "/placeholder.png", minutesAgo(0));
        take.kind = CaptureHistoryKind::video;
        take.filePath = path;
        // Length and resolution deliberately disagree with the file, which runs 2.6 seconds at
        // 880×480, so the checks below can pass only once the file has been read.
        take.duration = 1;  // the recorder's clock, less its pauses
        take.resolution = QStringLiteral("1080p");
        take.fps = 30;
        vault.insert(take);
        // The correction arrives some time after insert, so the test polls while events run. 2.6
        // seconds rounds to 3.
        QTRY_VERIFY(vault.record(take.id) && vault.record(take.id)->duration == std::optional<int64_t>(3));
        QCOMPARE(vault.record(take.id)->resolution, std::optional<QString>(QString::fromUtf8("880×480")));

        // Attached after the first correction, so it counts only changes that come with the trim.
        QSignalSpy changed(&vault, &CaptureHistoryManager::recordsChanged);
        QVERIFY(FfmpegFixtures::makeVideo(path, "color=c=gray:size=880x480:rate=30", 1.4));
        // The caller's 2 shows at once, then gives way to the file's own length: 1.4 seconds
        // rounds to 1. At least two change signals are therefore expected.
        vault.applyTrim(take.id, 2);  // whole seconds from the trim window
        QCOMPARE(vault.record(take.id)->duration, std::optional<int64_t>(2));
        QTRY_COMPARE(vault.record(take.id)->duration, std::optional<int64_t>(1));
        QVERIFY(changed.size() >= 2);
        f.settle();
        QVERIFY(readIndex(f.indexPath()) == vault.records());
    }
};

#include "testing/TestMain.h"
// Because the class with Q_OBJECT is defined in a .cpp file, its moc output is included below,
// where the full class is already known.
QUIBRA_TEST_MAIN(TestCaptureHistoryOperations)
#include "tst_capture_history_operations.moc"
