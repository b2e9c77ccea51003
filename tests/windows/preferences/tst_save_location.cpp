// Changing the save folder with real folders: the question, the stored
// setting, and the captures moved, copied or left behind.
#include "PreferencesFixture.h"
#include "capture/vault/CaptureHistoryIndex.h"
#include "windows/preferences/SaveFolderCheck.h"
#include "windows/preferences/SaveLocationRow.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

using Mode = PreferencesServices::RelocateMode;

namespace {

// Opens the fixture's vault with two captures in the save folder.
std::vector<CaptureHistoryRecord> twoCapturesInTheSaveFolder(PreferencesFixture &f) {
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<CaptureHistoryRecord> records = {VaultFixture::stillAt(f.vault.saveDir() + "/one.png", now),
                                                 VaultFixture::stillAt(f.vault.saveDir() + "/two.png", now)};
    // The index must be on disk before open(), because that is where the vault learns of the two
    // captures. The same records are returned, so a test can compare the old paths and ids with
    // what the vault holds later.
    VaultFixture::writeFile(f.vault.indexPath(), *CaptureHistoryIndex::encode(records));
    f.vault.open();
    return records;
}

// The count is looked at first because the signal may have come already, and wait() would then sit
// out its 20 seconds for a second one. Only after the relocation does it wait for the vault's
// sync, so callers look at settled records and files.
bool waitForRelocation(PreferencesFixture &f, QSignalSpy &finished) {
    return (finished.count() > 0 || finished.wait(20000)) && f.vault.waitForSync();
}

}  // namespace

// These tests work on files below the fixture's own directory. The fixture plays the user:
// relocationAnswer and chooserAnswer are set beforehand, and the questions, notices and folders
// shown are recorded in lists for checking.
class TestSaveLocation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void moveCopyOrLeave_data() {
        QTest::addColumn<int>("mode");
        // The mode travels as an int, a type QFETCH knows without registering the enum, and is
        // cast back in the test.
        QTest::newRow("move") << int(Mode::move);
        QTest::newRow("copy") << int(Mode::copy);
        QTest::newRow("leave") << int(Mode::leave);
    }
    void moveCopyOrLeave() {
        QFETCH(int, mode);
        PreferencesFixture f;
        const auto records = twoCapturesInTheSaveFolder(f);
        const QString target = f.folder("Target");
        SaveLocationRow row(f.services);
        // The question is asked inside changeLocation(), so the answer has to be ready before the
        // call.
        f.relocationAnswer = Mode(mode);
        QSignalSpy finished(f.vault.vault.get(), &CaptureHistoryManager::relocationFinished);
        row.changeLocation(target);
        // A list with the single element 2: one question was asked, and it named two captures.
        QCOMPARE(f.relocationQuestions, QList<int>{2});
        // The new path is already stored when changeLocation() returns; the files may still be on
        // their way, which is why the next line waits.
        QCOMPARE(f.settings().recordingPath(), target);
        QVERIFY(waitForRelocation(f, finished));
        for (const auto &record : records) {
            const QString name = QFileInfo(record.filePath).fileName();
            // The id stays the same through a relocation; only the path of the record changes, so
            // it is looked up by id.
            const QString now = f.vault.vault->record(record.id)->filePath;
            // For one.png, a move gives Target/one.png and the old file is gone; a copy gives
            // Target/one.png and the old file stays; leaving keeps both the old path and the old
            // file.
            QCOMPARE(now, Mode(mode) == Mode::leave ? record.filePath : target + "/" + name);
            QCOMPARE(QFileInfo::exists(record.filePath), Mode(mode) != Mode::move);
        }
        QVERIFY(f.notices.isEmpty());
        if (Mode(mode) != Mode::leave)
            QCOMPARE(row.message(), QString(Mode(mode) == Mode::move ? "Moved 2 captures to the new folder."
                                                                     : "Copied 2 captures to the new folder."));
    }

    void cancelChangesNothing() {
        PreferencesFixture f;
        const auto records = twoCapturesInTheSaveFolder(f);
        const QString before = f.settings().recordingPath();
        SaveLocationRow row(f.services);
        // An empty answer stands for cancelling, which is different from Mode::leave: leaving
        // still changes the setting, cancelling does not.
        f.relocationAnswer.reset();
        row.changeLocation(f.folder("Target"));
        QCOMPARE(f.relocationQuestions.size(), 1);
        QCOMPARE(f.settings().recordingPath(), before);
        QCOMPARE(f.vault.vault->record(records[0].id)->filePath, records[0].filePath);
    }

    // Choosing the folder in use, even by another spelling, does nothing.
    void theSameFolderDoesNothing() {
        PreferencesFixture f;
        twoCapturesInTheSaveFolder(f);
        SaveLocationRow row(f.services);
        QSignalSpy changed(&f.settings(), &SettingsModel::recordingPathChanged);
        row.changeLocation(f.vault.saveDir() + "/");
        // This spelling leads back to the same place only because the fixture's save folder is
        // itself called "Saves"; renaming it there would turn this into another folder.
        row.changeLocation(f.vault.saveDir() + "/../Saves");
        QVERIFY(f.relocationQuestions.isEmpty());
        QCOMPARE(changed.count(), 0);
    }

    // The default folder is stored as "", and "Reset" disappears; with no
    // capture in the old folder nothing is asked.
    void theDefaultFolderIsStoredEmpty() {
        PreferencesFixture f;
        f.vault.open();
        SaveLocationRow row(f.services);
        // The row is not shown in a window, so isVisible() would be false in any case. isHidden()
        // tells whether the button itself was hidden. It shows here because the fixture starts
        // with a folder other than the default.
        QVERIFY(!row.resetButton()->isHidden());
        f.chooserAnswer = f.settings().defaultSaveDirectory();
        QTest::mouseClick(row.chooseButton(), Qt::LeftButton);
        QCOMPARE(f.chooserStarts, QStringList{f.vault.saveDir()});
        // The setting is empty, while effectivePath() below still resolves to the default folder,
        // and that is also the folder the reveal button opens.
        QCOMPARE(f.settings().recordingPath(), QString());
        QVERIFY(f.relocationQuestions.isEmpty());
        QVERIFY(row.resetButton()->isHidden());
        QCOMPARE(row.effectivePath(), f.settings().defaultSaveDirectory());
        QTest::mouseClick(row.revealButton(), Qt::LeftButton);
        QCOMPARE(f.shownFolders, QStringList{f.settings().defaultSaveDirectory()});
    }

    void aClosedChooserChangesNothing() {
        PreferencesFixture f;
        SaveLocationRow row(f.services);
        // No answer from the chooser means it was closed without a choice.
        f.chooserAnswer.reset();
        row.choose();
        QCOMPARE(f.settings().recordingPath(), f.vault.saveDir());
    }

    // Folders that would lose captures are refused before anything is stored.
    void unsafeFoldersAreRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("unwritable") << "unwritable";
        QTest::newRow("vault root") << "vault";
        QTest::newRow("inside the vault") << "media";
        QTest::newRow("gone") << "gone";
    }
    void unsafeFoldersAreRefused() {
        QFETCH(QString, kind);
        PreferencesFixture f;
        twoCapturesInTheSaveFolder(f);
        QString target;
        if (kind == "unwritable") {
            // Root passes over permission bits, so the folder made here would accept writes and
            // the row could not be tested.
            if (::geteuid() == 0) QSKIP("root writes to any folder");
            // Mode 0500 lets the owner list and enter the folder but not create files in it.
            target = f.folder("ReadOnly");
            ::chmod(QFile::encodeName(target).constData(), 0500);
        } else if (kind == "vault") {
            target = f.vault.root();
        } else if (kind == "media") {
            target = f.vault.vault->mediaDirectory();
        } else {
            // This folder is not created, so it stands for one that disappeared after it was
            // chosen.
            target = f.vault.dir.path() + "/Missing";
        }
        SaveLocationRow row(f.services);
        row.changeLocation(target);
        // Three things make a refusal: the old path is still stored, no question was asked, and
        // the row says something about it.
        QCOMPARE(f.settings().recordingPath(), f.vault.saveDir());
        QVERIFY(f.relocationQuestions.isEmpty());
        QVERIFY(!row.message().isEmpty());
        ::chmod(QFile::encodeName(target).constData(), 0700);
    }

    // A read-only mount refuses writes to root too.
    void aProbeFileDecidesWriteAccess() {
        // The proc file system accepts no new files from anyone, root included, so it can stand in
        // for a read-only mount.
        QVERIFY(SaveFolderCheck::refusal("/proc/self", QString()).has_value());
        QTemporaryDir dir;
        // An empty result means the folder is accepted.
        QCOMPARE(SaveFolderCheck::refusal(dir.path(), "/nonexistent/CaptureHistory"), std::nullopt);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());  // the probe is gone
    }

    // A copy that fails midway leaves that capture behind, and the user
    // hears how many stayed.
    void capturesLeftBehindAreReported() {
        PreferencesFixture f;
        const auto records = twoCapturesInTheSaveFolder(f);
        // Replaces the step that copies a file with one that reports a full disk through its error
        // pointer and returns false, so both captures fail without filling a real disk.
        f.vault.vault->setRelocationCopyStep([](int, int, int *error) {
            *error = ENOSPC;
            return false;
        });
        SaveLocationRow row(f.services);
        f.relocationAnswer = Mode::copy;
        QSignalSpy finished(f.vault.vault.get(), &CaptureHistoryManager::relocationFinished);
        row.changeLocation(f.folder("Full"));
        QVERIFY(waitForRelocation(f, finished));
        // The second argument of the signal is the number of captures that stayed behind, here
        // both.
        QCOMPARE(finished[0][1].toInt(), 2);
        QCOMPARE(f.notices.size(), 1);
        // Compared once with the helper that builds the text and once with literal words, so a
        // mistake inside the helper cannot hide behind itself.
        QCOMPARE(f.notices[0].second, SaveLocationRow::stayedBehindText(2, Mode::copy));
        QVERIFY(f.notices[0].second.startsWith("2 captures couldn't be copied"));
        QCOMPARE(row.message(), f.notices[0].second);
        // The record still points at the old file, so a failed copy does not lose the capture.
        QCOMPARE(f.vault.vault->record(records[0].id)->filePath, records[0].filePath);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestSaveLocation)
#include "tst_save_location.moc"
