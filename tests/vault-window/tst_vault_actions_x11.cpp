// The vault window on the test display with a window manager, as a user
// meets it: a video from the user's own folder leaves the vault on Delete and
// on Clear while its file stays; Show in Folder with no file manager names
// the folder; a trimmed recording's chips follow the file at once.
#include "VaultDetailFakes.h"
#include "VaultWindowFixture.h"
#include "testing/EventLoopMarker.h"
#include "testing/FfmpegFixtures.h"
#include "vault-window/DetailEditor.h"
#include "vault-window/VaultActionButton.h"
#include "vault-window/VaultBadge.h"
#include "vault-window/VaultDetailPane.h"
#include "vault-window/VaultToolbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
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

    // No file manager on the bus, and xdg-open tries everything it knows
    // for seconds before it gives up: the notice with the folder still
    // comes, however long that takes, and the window stays responsive.
    void showInFolderWaitsForASlowOpenerToFail() {
        QTemporaryDir bin;
        QFile tool(bin.path() + "/xdg-open");
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\nsleep 5\nexit 3\n");
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8() + ':' + path);
        WindowFixture f;
        f.addRecords(3);
        f.revealer.real = true;
        f.open();
        CaptureHistoryView &view = f.show();
        view.setSelection(f.seed[0].id);
        QTest::mouseClick(view.detailPane()->actionButton(QStringLiteral("Show in Folder")), Qt::LeftButton);
        // The window answers while the opener runs; no notice yet.
        QVERIFY(runQueuedCallsPostedSoFar());
        QVERIFY(!revealNotice());
        QTRY_VERIFY_WITH_TIMEOUT(revealNotice(), 30000);
        qputenv("PATH", path);
        QVERIFY(revealNotice()->informativeText().endsWith(f.files));
        QVERIFY(revealNotice()->findChild<QAbstractButton *>(QStringLiteral("copyPathButton")));
    }

    // Text recognition names a capture the vault shows: the title field,
    // untouched, follows it, and nothing asks to be saved (Save would have
    // stored the old name as the user's own).
    void retitleReachesAnUneditedDetailPane() {
        WindowFixture f;
        f.addRecords(2);
        CaptureHistoryRecord &named = f.seed[0];
        named.title = QStringLiteral("Screenshot");
        named.titleIsAuto = false;
        named.ocrText.reset();
        QImage page(900, 300, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(44);
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(QRect(40, 40, 820, 70), Qt::AlignLeft, QStringLiteral("Quarterly Garden Report"));
            font.setPixelSize(20);
            font.setBold(false);
            painter.setFont(font);
            painter.drawText(QRect(40, 150, 820, 120), Qt::AlignLeft | Qt::TextWordWrap,
                             QStringLiteral("Tomatoes and beans did well this spring, the herbs less so."));
        }
        QVERIFY(page.save(named.filePath, "png"));
        CaptureHistoryManager &vault = f.open();
        CaptureHistoryView &view = f.show();
        view.setSelection(named.id);
        DetailEditor *editor = view.detailPane()->editor();
        QCOMPARE(editor->titleInput()->text(), QStringLiteral("Screenshot"));
        f.vault.settings->setTextRecognition(true);
        vault.backfillTextRecognition();
        QTRY_VERIFY_WITH_TIMEOUT(vault.record(named.id)->ocrText.has_value(), 60000);
        const QString title = vault.record(named.id)->title;
        QVERIFY2(title != QStringLiteral("Screenshot") && vault.record(named.id)->titleIsAuto, qPrintable(title));
        QTRY_COMPARE(editor->titleInput()->text(), title);
        QVERIFY(!editor->isDirty());
        QVERIFY(!editor->saveButton()->isVisibleTo(view.detailPane()));

        // A field the user is typing in keeps what was typed.
        editor->titleInput()->setText(QStringLiteral("My garden notes"));
        CaptureHistoryRecord changed = *vault.record(named.id);
        changed.title = QStringLiteral("Another Read");
        editor->setRecord(changed);
        QCOMPARE(editor->titleInput()->text(), QStringLiteral("My garden notes"));
        QVERIFY(editor->isDirty());
    }

    // A greyed Trim says why when the pointer rests on it, as the line
    // under the buttons does: while a take waits in the trim window, and
    // while the video uploads, its percentage changing all the while.
    void greyedTrimSaysWhyOnHover_data() {
        QTest::addColumn<bool>("uploading");
        QTest::newRow("a take waits") << false;
        QTest::newRow("uploading") << true;
    }
    void greyedTrimSaysWhyOnHover() {
        QFETCH(bool, uploading);
        QVERIFY2(FfmpegFixtures::available(), "ffmpeg and ffprobe are needed (scripts/install-deps.sh)");
        FakeRecorder recorder;
        recorder.pending = !uploading;  // a new take waits in the trim window
        FakeVideoUploads uploads;
        WindowFixture f;
        f.recorder = &recorder;
        f.uploads = &uploads;
        f.addRecords(1);
        CaptureHistoryRecord take = usersVideo(f, "take.mp4");
        QVERIFY(FfmpegFixtures::makeVideo(take.filePath, "color=c=gray:size=320x240:rate=30", 1.0));
        f.seed.insert(f.seed.begin(), take);
        f.open();
        CaptureHistoryView &view = f.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        if (uploading) {
            uploads.activePath = take.filePath;
            uploads.active.progress = 0.1;
            Q_EMIT uploads.changed();
        }
        view.setSelection(take.id);
        VaultActionButton *trim = view.detailPane()->actionButton(QStringLiteral("Trim"));
        QVERIFY(trim);
        QVERIFY(!trim->isEnabled());
        QTest::mouseMove(trim, trim->rect().center() - QPoint(4, 0));
        QTest::mouseMove(trim, trim->rect().center());
        // The upload moves on while the pointer rests.
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, &uploads, [&] {
            uploads.active.progress = std::min(0.99, uploads.active.progress + 0.01);
            Q_EMIT uploads.changed();
        });
        if (uploading) ticks.start(100);
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 10000);
        QCOMPARE(QToolTip::text(),
                 QString::fromUtf8(uploading ? VaultDetail::kTrimWhileUploadingHelp : VaultDetail::kTrimBlockedHelp));
        QCOMPARE(view.detailPane()->actionButton(QStringLiteral("Trim")), trim);
        QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
        view.screen()->grabWindow(0).save(
            QStringLiteral(QUIBRA_SCREENS_DIR "/vault-greyed-trim-tooltip-%1.png").arg(uploading ? "upload" : "take"));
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
