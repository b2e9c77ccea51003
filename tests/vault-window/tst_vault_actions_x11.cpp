// The vault window on the test display with a window manager, as a user
// meets it: a video from the user's own folder leaves the vault on Delete and
// on Clear while its file stays; Show in Folder with no file manager names
// the folder; a trimmed recording's chips follow the file at once.
#include "VaultWindowFixture.h"
#include "testing/EventLoopMarker.h"
#include "testing/FfmpegFixtures.h"
#include "vault-window/VaultActionButton.h"
#include "vault-window/VaultBadge.h"
#include "vault-window/VaultDetailPane.h"
#include "vault-window/VaultToolbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

namespace {

QStringList chipTexts(CaptureHistoryView &view) {
    QStringList out;
    for (const VaultBadge *chip : view.detailPane()->chips()) out << chip->content().text;
    return out;
}

// A video outside the vault's folders and the save folder, as Upload Video
// lists one picked in ~/Videos.
CaptureHistoryRecord usersVideo(WindowFixture &f, const QString &name) {
    const QString folder = f.vault.dir.path() + "/Videos";
    QDir().mkpath(folder);
    CaptureHistoryRecord r;
    r.id = QUuid::createUuid();
    r.kind = CaptureHistoryKind::video;
    r.title = name;
    r.filePath = folder + "/" + name;
    r.createdAt = f.clock.addSecs(-60);
    r.duration = 4;
    VaultFixture::writeFile(r.filePath, "the user's own video");
    return r;
}

QMessageBox *revealNotice() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("revealFailedNotice") && w->isVisible())
            return qobject_cast<QMessageBox *>(w);
    return nullptr;
}

}  // namespace

class TestVaultActionsX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs the test session's X server");
    }

    void usersOwnVideoLeavesTheVaultAndStays() {
        WindowFixture f;
        f.addRecords(2);
        const CaptureHistoryRecord mine = usersVideo(f, "x.mp4");
        const CaptureHistoryRecord other = usersVideo(f, "y.mp4");
        f.seed.insert(f.seed.begin(), {mine, other});
        CaptureHistoryManager &vault = f.open();
        CaptureHistoryView &view = f.show();
        view.setSelection(mine.id);
        VaultActionButton *remove = view.detailPane()->actionButton(QStringLiteral("Delete"));
        QVERIFY(remove);
        QTest::mouseClick(remove, Qt::LeftButton);
        QVERIFY(!vault.record(mine.id));
        QCOMPARE(VaultFixture::readFile(mine.filePath), QByteArray("the user's own video"));
        QCOMPARE(f.vault.notifier.notices.size(), 1);
        QCOMPARE(f.vault.notifier.notices[0].body, QStringLiteral("x.mp4 stays in its folder."));
        QTRY_VERIFY(view.toolbar()->statsLabel()->text().startsWith(QStringLiteral("3 items")));

        // Clearing says which files stay, then empties the vault; the
        // captures in the save folder went to the Trash.
        QSignalSpy finished(&view, &CaptureHistoryView::clearFinished);
        view.clearVault();
        QVERIFY(f.confirmationMessages.value(0).endsWith(
            QStringLiteral(" 1 capture saved outside the vault leaves it; its file stays in its folder.")));
        QVERIFY(finished.wait(20000) || finished.size() == 1);
        QCOMPARE(finished.first().first().toInt(), 0);
        QVERIFY(vault.records().empty());
        QVERIFY(QFileInfo::exists(other.filePath));
        QVERIFY(!QFileInfo::exists(f.seed[2].filePath));
        QTRY_VERIFY(view.toolbar()->statsLabel()->text().startsWith(QStringLiteral("0 items")));
    }

    void showInFolderWithNoFileManagerNamesTheFolder() {
        WindowFixture f;
        f.addRecords(3);
        QStringList copied;
        f.copyPlainText = [&](const QString &text) { copied << text; };
        f.revealer.answer = FileRevealer::Outcome::failed;
        f.open();
        CaptureHistoryView &view = f.show();
        view.setSelection(f.seed[0].id);
        VaultActionButton *reveal = view.detailPane()->actionButton(QStringLiteral("Show in Folder"));
        QVERIFY(reveal);
        QTest::mouseClick(reveal, Qt::LeftButton);
        QTRY_VERIFY(revealNotice());
        QMessageBox *notice = revealNotice();
        QVERIFY(notice->informativeText().endsWith(f.files));
        QVERIFY(QTest::qWaitForWindowExposed(notice));
        QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
        notice->grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/vault-reveal-failed.png"));
        QAbstractButton *copy = notice->findChild<QAbstractButton *>(QStringLiteral("copyPathButton"));
        QVERIFY(copy);
        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(copied, QStringList{f.files});

        // A file manager that answers: no notice.
        f.revealer.answer = FileRevealer::Outcome::shownInFileManager;
        QTest::mouseClick(view.detailPane()->actionButton(QStringLiteral("Show in Folder")), Qt::LeftButton);
        QTRY_COMPARE(f.revealer.revealed.size(), 2);
        QVERIFY(runQueuedCallsPostedSoFar());
        QVERIFY(!revealNotice());
    }

    void trimmedRecordingShowsItsNewLength() {
        QVERIFY2(FfmpegFixtures::available(), "ffmpeg and ffprobe are needed (scripts/install-deps.sh)");
        WindowFixture f;
        f.addRecords(2);
        CaptureHistoryManager &vault = f.open();
        CaptureHistoryView &view = f.show();
        const QString path = f.files + "/take.mp4";
        QVERIFY(FfmpegFixtures::makeVideo(path, "color=c=gray:size=880x480:rate=30", 2.6));
        CaptureHistoryRecord take;
        take.id = QUuid::createUuid();
        take.kind = CaptureHistoryKind::video;
        take.title = QStringLiteral("Area take");
        take.filePath = path;
        take.createdAt = f.clock;
        take.duration = 1;  // the recorder's clock
        take.resolution = QStringLiteral("1080p");
        take.fps = 30;
        vault.insert(take);
        QTRY_VERIFY(vault.record(take.id));
        view.setSelection(take.id);
        QTRY_VERIFY2(
            chipTexts(view).contains(QString::fromUtf8("880×480")) && chipTexts(view).contains(QStringLiteral("0m 3s")),
            qPrintable(chipTexts(view).join(" | ")));

        // The trim rewrites the file in place; the pane follows without a
        // new selection.
        QVERIFY(FfmpegFixtures::makeVideo(path, "color=c=gray:size=880x480:rate=30", 1.4));
        vault.applyTrim(take.id, 2);  // the trim window's whole seconds; the file says 1.4
        QTRY_VERIFY2(chipTexts(view).contains(QStringLiteral("0m 1s")), qPrintable(chipTexts(view).join(" | ")));
        const QString sizeAfter = *vault.fileSizeString(*vault.record(take.id));
        QTRY_VERIFY2(chipTexts(view).contains(sizeAfter), qPrintable(chipTexts(view).join(" | ")));
        QCOMPARE(view.selection(), std::optional(take.id));
        view.detailPane()->grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/vault-trimmed-take.png"));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestVaultActionsX11)
#include "tst_vault_actions_x11.moc"
