/*
 * Runs the flow after a capture against fakes: f.capture() records the image in the vault, then
 * the chosen action shows a card, opens the editor, copies, saves or uploads. The fixture stands
 * in for the clock, scheduler, uploader, clipboard, notifier and save dialog, so a test decides
 * when time passes and when an upload or dialog is answered. File and clipboard work can finish
 * later, which is why checks on it come after settle() or inside a QTRY macro. What the user would
 * notice is then read back from notices, clipboard writes, files and the current card.
 */
#include "QuickAccessFakes.h"
#include "testing/OptionalStringMetaType.h"
#include "testing/LogCapture.h"

#include "capture/vault/CaptureHistoryManager.h"

// Lets QTest carry the enum in a data column. It has to stand outside any namespace and ahead of
// the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(PostCaptureAction)

namespace {

// The format is RGB32 to match what decodePng() returns, since image comparison also looks at the
// format.
QImage capture(int width = 64, int height = 40, QColor color = QColor(30, 120, 200)) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QImage decodePng(const QByteArray &png) {
    // Naming the format makes bytes of another image type fail to decode. The null image that
    // results equals none of the captures, so the comparison fails.
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class TestQuickAccess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pixelSizeTextTruncatesPoints() {
        QuickAccessItem item;
        item.image = QImage(2881, 1801, QImage::Format_RGB32);
        item.image.setDevicePixelRatio(2.0);
        // 2881 / 2 is 1440.5 and 1801 / 2 is 900.5. Rounding up would give 1441 x 901, so the odd
        // sizes tell truncation from rounding.
        QCOMPARE(item.pixelSizeText(), QStringLiteral("1440 x 900"));
    }

    // Each action after the capture is in the vault: what the user gets.
    void postCaptureActions_data() {
        QTest::addColumn<PostCaptureAction>("action");
        QTest::addColumn<bool>("autoCopy");
        QTest::addColumn<bool>("autoSave");
        QTest::addColumn<bool>("card");
        QTest::addColumn<int>("editor");
        QTest::addColumn<int>("copies");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<QString>("savedFile");  // a regular expression; empty: none written by the action
        using A = PostCaptureAction;
        // The notices column is typed QStringList, and QTest requires the streamed value to have
        // exactly the column's type.
        const QStringList none;
        const QStringList copied{"Copied to Clipboard"};
        QTest::newRow("card") << A::showOverlay << false << false << true << 0 << 0 << none << "";
        QTest::newRow("card, copied too") << A::showOverlay << true << false << true << 0 << 1 << copied << "";
        QTest::newRow("editor") << A::openEditor << false << false << false << 1 << 0 << none << "";
        // Both the action and the setting ask for a copy, yet one clipboard write and one notice
        // are expected.
        QTest::newRow("copy, once with auto-copy on")
            << A::copyOnly << true << false << false << 0 << 1 << copied << "";
        QTest::newRow("copy") << A::copyOnly << false << false << false << 0 << 1 << copied << "";
        QTest::newRow("save: a snip- copy") << A::saveOnly << false << false << false << 0 << 0
                                            << QStringList{"Snip Saved"} << "^snip-1700000000\\.png$";
        // Auto-save has already put the capture in the folder under its own name. The action
        // reports that file instead of writing a snip- copy, so the folder still holds one file.
        QTest::newRow("save: already in the folder") << A::saveOnly << false << true << false << 0 << 0
                                                     << QStringList{"Snip Saved"} << "^Quibra Screenshot .*\\.png$";
    }
    void postCaptureActions() {
        QFETCH(PostCaptureAction, action);
        QFETCH(bool, autoCopy);
        QFETCH(bool, autoSave);
        QFETCH(bool, card);
        QFETCH(int, editor);
        QFETCH(int, copies);
        QFETCH(QStringList, notices);
        QFETCH(QString, savedFile);
        LogCapture log;
        QuickAccessFixture f;
        f.settings().setPostCaptureAction(action);
        f.settings().setAutoCopyScreenshots(autoCopy);
        f.settings().setAutoSaveScreenshots(autoSave);
        // A card from an earlier capture goes when another action runs.
        f.manager->setCurrentItem(QuickAccessItem{QUuid::createUuid(), capture(), false, f.clock, std::nullopt});

        const QImage image = capture(64, 40);
        QVERIFY(f.capture(image));
        QCOMPARE(f.vault.vault->records().size(), size_t(1));
        const CaptureHistoryRecord record = f.vault.vault->records().front();
        QVERIFY(log.contains(QStringLiteral("post-capture action: ") + enumText(action)));

        // For the rows without a card this also proves that the card set before the capture was
        // removed, not just that no new one appeared.
        QCOMPARE(f.manager->currentItem().has_value(), card);
        if (card) {
            // The earlier card had no record id, so a match here means that the card was replaced
            // by one for this capture.
            QCOMPARE(f.manager->currentItem()->historyRecordID, std::optional(record.id));
            QCOMPARE(f.manager->currentItem()->image, image);
        }
        QCOMPARE(f.editorCalls.size(), editor);
        if (editor) QCOMPARE(f.editorCalls.front().recordID, std::optional(record.id));
        QCOMPARE(f.clipboard.writes.size(), copies);
        for (const auto &write : f.clipboard.writes) {
            // PNG bytes only: the same bytes for every paste, no image to convert.
            QCOMPARE(write.formats, QStringList{"image/png"});
            QCOMPARE(decodePng(write.png), image);
        }
        // The whole list is compared, so an extra notice fails the row as much as a missing one
        // does.
        QCOMPARE(f.noticeTitles(), notices);
        const QStringList saved = f.saveFolder();
        if (savedFile.isEmpty()) {
            QVERIFY2(saved.isEmpty(), qPrintable(saved.join(',')));
        } else {
            // One file in all: a second copy beside an auto-saved one would fail here.
            QCOMPARE(saved.size(), 1);
            QVERIFY2(QRegularExpression(savedFile).match(saved.front()).hasMatch(), qPrintable(saved.front()));
            QCOMPARE(f.vault.notifier.notices.back().body, saved.front());
            QCOMPARE(decodePng(VaultFixture::readFile(f.vault.saveDir() + "/" + saved.front())), image);
        }
        QVERIFY(f.uploader.requests.empty());
    }

    // Saves in one second never replace each other; neither do fallback copies.
    void savesInOneSecondKeepBoth() {
        QuickAccessFixture f;
        f.settings().setPostCaptureAction(PostCaptureAction::saveOnly);
        QVERIFY(f.capture(capture(10, 10, Qt::red)));
        QVERIFY(f.capture(capture(10, 10, Qt::green)));
        // The fixture's clock stands still, so both captures want the same name and the second
        // gets " 2". It is listed first because a space sorts before a dot.
        QCOMPARE(f.saveFolder(), (QStringList{"snip-1700000000 2.png", "snip-1700000000.png"}));
        // The red pixel shows that the file under the plain name is still the first capture.
        QCOMPARE(decodePng(VaultFixture::readFile(f.vault.saveDir() + "/snip-1700000000.png")).pixelColor(0, 0),
                 QColor(Qt::red));

        f.settings().setLicenseKey(QStringLiteral("key"));
        // Both uploads start before either is answered, so two failures in the same second compete
        // for one fallback name.
        f.manager->performUpload(capture(), std::nullopt, false);
        f.manager->performUpload(capture(), std::nullopt, false);
        f.uploader.answer(0, FakeUploader::failure());
        f.uploader.answer(1, FakeUploader::failure());
        QTRY_COMPARE(f.saveFolder().filter("fallback").size(), 2);
    }

    void writeFailureIsReported() {
        QuickAccessFixture f;
        f.settings().setPostCaptureAction(PostCaptureAction::saveOnly);
        // A folder nobody can create files in, not even root.
        f.settings().setRecordingPath(QStringLiteral("/proc"));
        // The capture itself still succeeds. The failed write shows up later as a notice, hence
        // the wait.
        QVERIFY(f.capture(capture()));
        QTRY_COMPARE(f.noticeTitles().filter("Save Failed").size(), 1);
    }

    // 0 keeps the card, 14 hides it 14 s later, a new capture restarts the
    // count, and a running upload keeps the card past it.
    void autoDismiss() {
        QuickAccessFixture f;
        f.settings().setQuickAccessAutoDismissSeconds(0);
        QVERIFY(f.capture(capture()));
        // With 0 seconds no timer is scheduled at all, so even an hour of fake time leaves the
        // card alone.
        QCOMPARE(f.scheduler.pending(), 0);
        f.scheduler.advance(3600 * 1000);
        QVERIFY(f.manager->currentItem());

        f.settings().setQuickAccessAutoDismissSeconds(14);
        QVERIFY(f.capture(capture()));
        // Stops 1 ms short of 14 s and then steps over it, which pins the limit exactly.
        f.scheduler.advance(13999);
        QVERIFY(f.manager->currentItem());
        f.scheduler.advance(1);
        QVERIFY(!f.manager->currentItem());

        QVERIFY(f.capture(capture()));
        f.scheduler.advance(10000);
        const QUuid first = f.manager->currentItem()->id;
        QVERIFY(f.capture(capture()));
        QVERIFY(f.manager->currentItem()->id != first);
        // One pending timer means that the first card's countdown was cancelled and not left to
        // run beside the new one.
        QCOMPARE(f.scheduler.pending(), 1);
        // 23 s after the first capture but 13 s after the second: a countdown left from the first
        // card would have hidden this one 9 s ago.
        f.scheduler.advance(13000);
        QVERIFY(f.manager->currentItem());
        f.scheduler.advance(1000);
        QVERIFY(!f.manager->currentItem());

        // During an upload: the card stays, the upload's success hides it.
        f.settings().setLicenseKey(QStringLiteral("key"));
        QVERIFY(f.capture(capture()));
        f.manager->uploadCurrentImage();
        QVERIFY(f.manager->isUploading());
        // 20 s is well past the 14 s limit, so it is the running upload that keeps the card.
        f.scheduler.advance(20000);
        QVERIFY(f.manager->currentItem());
        f.uploader.answer(0, SnipUploadResult::success(QStringLiteral("https://s.test/a")));
        QTRY_VERIFY(!f.manager->currentItem());

        // A failed upload leaves the card, with no new countdown.
        QVERIFY(f.capture(capture()));
        f.manager->uploadCurrentImage();
        f.scheduler.advance(20000);
        // Requests are numbered in the order they were made over the whole fixture, so the second
        // upload is answered as 1.
        f.uploader.answer(1, FakeUploader::failure());
        QTRY_VERIFY(!f.manager->isUploading());
        // The 14 s ran out during the upload. The failure must not schedule a new countdown, or
        // the user could lose the card before trying again.
        QCOMPARE(f.scheduler.pending(), 0);
        f.scheduler.advance(3600 * 1000);
        QVERIFY(f.manager->currentItem());
    }

    // An upload belongs to the card that started it: its end neither
    // dismisses a newer card nor clears that card's busy state.
    void uploadBelongsToItsCard() {
        QuickAccessFixture f;
        f.settings().setLicenseKey(QStringLiteral("key"));
        // The spy is attached before the first upload, so it also catches the change to busy for
        // the first card.
        QSignalSpy busy(f.manager.get(), &QuickAccessOverlayManager::isUploadingChanged);
        QVERIFY(f.capture(capture()));
        f.manager->uploadCurrentImage();
        QVERIFY(f.manager->isUploading());
        f.manager->uploadCurrentImage();  // busy: a second click does nothing
        QCOMPARE(f.uploader.requests.size(), size_t(1));

        QVERIFY(f.capture(capture()));  // card B
        const QUuid cardB = f.manager->currentItem()->id;
        // The upload of the first card is still unanswered here. Busy describes the current card,
        // so a new card starts out idle and can be uploaded at once.
        QVERIFY(!f.manager->isUploading());
        f.manager->uploadCurrentImage();
        QVERIFY(f.manager->isUploading());
        f.uploader.answer(0, SnipUploadResult::success(QStringLiteral("https://s.test/a")));
        // The link of the first upload still reaches the clipboard although its card has been
        // replaced.
        QTRY_COMPARE(f.clipboard.writes.size(), 1);
        QCOMPARE(f.manager->currentItem()->id, cardB);
        QVERIFY(f.manager->isUploading());
        f.uploader.answer(1, SnipUploadResult::success(QStringLiteral("https://s.test/b")));
        QTRY_VERIFY(!f.manager->currentItem());
        // The state goes busy, idle on the new card, busy again and idle at the end. The check
        // asks for at least three signals and does not fix the exact number.
        QVERIFY(busy.count() >= 3);
    }

    // What goes out with an upload, and what comes back.
    void uploadSendsNamesAndStoresTheLink_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("sent");
        QTest::newRow("placeholder of its kind") << "Scroll Snip" << std::optional<QString>();
        // A title is held back just when it is the placeholder of the record's own kind. The
        // record below is a scroll snip, so "Screenshot" counts as a real title and is sent.
        QTest::newRow("another kind's placeholder") << "Screenshot" << std::optional<QString>("Screenshot");
        QTest::newRow("only spaces and tabs") << " \t " << std::optional<QString>();
        // Trimming decides whether a title is blank, but the text that goes out keeps its spaces.
        QTest::newRow("real title, untrimmed") << " Quarterly plan " << std::optional<QString>(" Quarterly plan ");
    }
    void uploadSendsNamesAndStoresTheLink() {
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, sent);
        QuickAccessFixture f;
        // The spaces and the line break around the key must be gone by the time it reaches the
        // uploader, as the check on apiKey shows.
        f.settings().setLicenseKey(QStringLiteral("  key\n"));
        f.settings().setPostCaptureAction(PostCaptureAction::uploadToCloud);
        QVERIFY(f.capture(capture(), true));
        // Started by the action: the record is not listed yet, so no names.
        QCOMPARE(f.uploader.requests.size(), size_t(1));
        // A reference into the list of requests. It is last used before the second upload appends
        // to that list, which could move the elements.
        const auto &first = f.uploader.requests[0];
        QCOMPARE(first.apiKey, QStringLiteral("key"));
        QCOMPARE(first.hudSubtitle, std::optional<QString>(QStringLiteral("Scroll Snip")));
        QVERIFY(!first.title && !first.caption);
        f.uploader.answer(0, SnipUploadResult::success(QStringLiteral("https://s.test/1")));
        // The link goes into the vault record even though the record's names were not available
        // when the upload began.
        QTRY_COMPARE(f.vault.vault->records().front().remoteURL, std::optional<QString>("https://s.test/1"));
        QCOMPARE(f.clipboard.writes.back().text, QStringLiteral("https://s.test/1"));
        QCOMPARE(f.vault.notifier.notices.back().title, QStringLiteral("Snip Uploaded ✓"));
        QCOMPARE(f.vault.notifier.notices.back().body, QStringLiteral("Link copied to clipboard."));

        // From the card, later: the listed record's names go with it.
        CaptureHistoryRecord named = VaultFixture::stillAt(f.vault.saveDir() + "/named.png", f.clock, title);
        named.kind = CaptureHistoryKind::scrollSnip;
        named.caption = QStringLiteral("A caption");
        f.vault.vault->insert(named);
        // The inserted record has to be listed before the upload starts, because the title and
        // caption are looked up through the id that the card carries.
        f.settle();
        f.manager->setCurrentItem(QuickAccessItem{QUuid::createUuid(), capture(), true, f.clock, named.id});
        f.manager->uploadCurrentImage();
        QCOMPARE(f.uploader.requests.size(), size_t(2));
        QCOMPARE(f.uploader.requests[1].title, sent);
        QCOMPARE(f.uploader.requests[1].caption, std::optional<QString>("A caption"));
    }

    // No key: nothing goes out and the user is told; a failure keeps a copy
    // and says why; a build without uploads says so.
    void uploadFailures() {
        QuickAccessFixture f;
        QList<SnipUploadResult> results;
        f.settings().setLicenseKey(QStringLiteral(" \n"));
        // The key is blank once trimmed, so the upload ends before a request is made. The callback
        // has run once by the time performUpload() returns, and the checks below therefore do not
        // wait.
        f.manager->performUpload(capture(), std::nullopt, false,
                                 [&](SnipUploadResult r) { results.append(std::move(r)); });
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].error.domain, QStringLiteral("QuickAccessOverlay"));
        QCOMPARE(results[0].error.description, QStringLiteral("API Key is required."));
        QVERIFY(f.uploader.requests.empty());
        QCOMPARE(f.vault.notifier.notices.back().title, QStringLiteral("API Key Required"));
        QCOMPARE(f.vault.notifier.notices.back().body,
                 QStringLiteral("Add your Quibra API key in Preferences to upload snips."));
        QVERIFY(f.vault.notifier.notices.back().critical);

        f.settings().setLicenseKey(QStringLiteral("key"));
        f.settings().setNotificationSoundsEnabled(true);
        QVERIFY(f.capture(capture()));
        f.manager->uploadCurrentImage();
        f.uploader.answer(0, FakeUploader::failure());
        // The body of this notice is the uploader's own error text, so the user learns the reason
        // and not just that it failed.
        QTRY_COMPARE(f.vault.notifier.notices.back().title, QStringLiteral("Upload Failed"));
        QCOMPARE(f.vault.notifier.notices.back().body, QStringLiteral("The service is down."));
        QVERIFY(f.vault.notifier.notices.back().critical && f.vault.notifier.notices.back().sound);
        QVERIFY(f.manager->currentItem());
        // The fallback copy may still be on its way to disk when the notice appears, so the folder
        // is read after settling.
        f.settle();
        QCOMPARE(f.saveFolder(), QStringList{"snip-fallback-1700000000.png"});
        // A failed upload must leave the record without a link, or the snip would look uploaded.
        QCOMPARE(f.vault.vault->records().front().remoteURL, std::optional<QString>());
    }

    void buildWithoutUploadsSaysSo() {
        VaultFixture vault;
        vault.open();
        ClipboardWriter clipboard;
        ClipboardLog log;
        log.attach(clipboard);
        UnavailableSnipUploader uploader;
        QuickAccessOverlayManager::Services services(*vault.settings, clipboard, uploader);
        services.notifier = &vault.notifier;
        // Declared after the vault, clipboard and uploader, so it is destroyed before the objects
        // it works with.
        QuickAccessOverlayManager manager(std::move(services));
        vault.settings->setLicenseKey(QStringLiteral("key"));
        std::optional<SnipUploadResult> result;
        manager.performUpload(capture(), std::nullopt, false, [&](SnipUploadResult r) { result = r; });
        // The result may arrive after performUpload() returns. The optional stays empty until the
        // callback has filled it.
        QTRY_VERIFY(result);
        QVERIFY(!result->ok());
        QCOMPARE(vault.notifier.notices.back().title, QStringLiteral("Upload Failed"));
        QCOMPARE(vault.notifier.notices.back().body, QStringLiteral("Uploads aren't available in this session."));
        QVERIFY(log.writes.isEmpty());  // no link, nothing that looks uploaded
    }

    // The card's Copy and Save.
    void cardCopyAndSave() {
        QuickAccessFixture f;
        const QImage image = capture(30, 20, Qt::magenta);
        QVERIFY(f.capture(image));
        // Taken before the copy, so the clipboard bytes can be compared with the file as the vault
        // wrote it.
        const QString vaultFile = f.vault.vault->records().front().filePath;
        f.manager->copyCurrentImage();
        // The card is gone as soon as the button is pressed. The clipboard write is awaited
        // separately by settle().
        QVERIFY(!f.manager->currentItem());
        f.settle();
        QCOMPARE(f.clipboard.writes.size(), 1);
        // The vault's own file is offered: no second encoding.
        QCOMPARE(f.clipboard.writes[0].png, VaultFixture::readFile(vaultFile));
        QCOMPARE(f.vault.notifier.notices.back().body, QStringLiteral("Snip is ready to paste."));

        // Save: the card goes at once; the file is written where the user chose.
        f.settings().setNotificationSoundsEnabled(true);
        QVERIFY(f.capture(image));
        f.manager->saveCurrentImage();
        QVERIFY(!f.manager->currentItem());
        QCOMPARE(f.proposedNames, QStringList{"snip-1700000000.png"});
        const QString chosen = f.vault.dir.filePath("chosen.png");
        // Answers the save dialog that the fixture left open. Until then no path is known and
        // nothing can be written.
        f.pendingSave(chosen);
        f.settle();
        QCOMPARE(decodePng(VaultFixture::readFile(chosen)), image);
        QCOMPARE(f.vault.notifier.notices.back().title, QStringLiteral("Snip Saved"));
        QCOMPARE(f.vault.notifier.notices.back().body, QStringLiteral("chosen.png"));
        QVERIFY(f.vault.notifier.notices.back().sound);

        // A save that cannot be written says so; a cancelled one says nothing.
        const int before = f.vault.notifier.notices.size();
        QVERIFY(f.capture(image));
        f.manager->saveCurrentImage();
        // The folders in this path do not exist and are not created, so the write fails.
        f.pendingSave(f.vault.dir.filePath("missing/folder/x.png"));
        f.settle();
        QCOMPARE(f.vault.notifier.notices.back().title, QStringLiteral("Save Failed"));
        QVERIFY(f.capture(image));
        f.manager->saveCurrentImage();
        // An empty answer stands for a cancelled dialog.
        f.pendingSave(std::nullopt);
        f.settle();
        // The failed save accounts for the one new notice. The cancelled save and the two captures
        // that showed a card add none.
        QCOMPARE(f.vault.notifier.notices.size(), before + 1);

        // Without a card, the buttons do nothing.
        f.manager->copyCurrentImage();
        f.manager->saveCurrentImage();
        f.manager->uploadCurrentImage();
        // Three dialogs came from the three saves made with a card. The save just above had no
        // card and must not open a fourth.
        QCOMPARE(f.proposedNames.size(), 3);
    }

    // Without an open vault the capture still reaches the user, unrecorded.
    void captureBeforeTheVaultOpens() {
        LogCapture log;
        QuickAccessFixture f;
        // The log capture and the fixture exist before the vault is closed, so the capture below
        // meets a closed vault and its message is recorded.
        f.vault.close();
        QVERIFY(f.capture(capture()));
        QVERIFY(f.manager->currentItem());
        // The card has no record id, as there is no vault entry to point at, but it still holds
        // the image for the user.
        QVERIFY(!f.manager->currentItem()->historyRecordID);
        QVERIFY(log.contains(QStringLiteral("capture not recorded — the vault is not open yet")));
    }
};

#include "testing/TestMain.h"
// The .moc include after this line is needed because a class with Q_OBJECT is defined in this
// source file and not in a header.
QUIBRA_TEST_MAIN(TestQuickAccess)
#include "tst_quick_access.moc"
