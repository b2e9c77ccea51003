// The detail pane's actions on fakes of the store's operations, the upload
// manager, the processing monitor, the recorder and the revealer; the window
// driving the pane; and pictures of each detail state and both overlays.
#include "VaultDetailFakes.h"
#include "VaultPreviewFakes.h"
#include "capture/vault/CaptureHistoryIndex.h"
#include "capture/vault/VaultTestSupport.h"
#include "vault-window/VaultBadge.h"
#include "vault-window/CaptureHistoryView.h"
#include "vault-window/RecordRowDelegate.h"
#include "vault-window/ExpandedImageOverlay.h"
#include "vault-window/ExpandedVideoOverlay.h"
#include "vault-window/PreviewArea.h"
#include "vault-window/VaultActionButton.h"
#include "vault-window/VaultDetailActions.h"
#include "vault-window/VaultDetailController.h"
#include "vault-window/VaultDetailPane.h"
#include "vault-window/VaultLinkText.h"
#include "vault-window/VaultPreviewLayout.h"
#include "vault-window/VaultRoundButton.h"
#include "vault-window/VaultVideoPlayer.h"
#include "vault-window/VaultZoomBar.h"
#include "vault-window/WebView.h"

#include <QLabel>
#include "platform/HostedPage.h"
#include "platform/desktop/FileRevealer.h"
#include "testing/LogCapture.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using VaultDetail::Action;

namespace {

// The store's operations and the desktop's, recorded.
// Logs the files it would show among the actions' calls.
class CallLogRevealer : public FileRevealer {
public:
    // Keeps a reference, not a copy, so reveals land in the same list and order as the other
    // actions' calls. The list must outlive the revealer.
    explicit CallLogRevealer(QStringList &calls) : m_calls(calls) {}
    // The completion is dropped, so a reveal through this fake never reports an outcome; only the
    // path asked for is checked.
    void reveal(const QString &filePath, Completion) override { m_calls << "reveal " + filePath; }

private:
    QStringList &m_calls;
};

// Backs a VaultDetailActions with recorders. Calls that go through plain functions, and reveals,
// are written as words into `calls`; pausing, trimming and watching are recorded in the fakes' own
// fields instead, so a test has to look in both places.
struct FakeActions {
    QStringList calls;
    // Declared after `calls`, which it refers to: members are built in declaration order and
    // destroyed in reverse, so the list is there for the revealer's whole life.
    CallLogRevealer revealer{calls};
    QString apiKey = QStringLiteral("key-1");
    // Completions of image uploads, in the order they were asked for. Nothing answers them until a
    // test calls one, which keeps an upload running for as long as the test wants.
    std::vector<std::function<void(SnipUploadResult)>> uploads;
    FakeNotifier notifier;
    FakeVideoUploads videoUploads;
    FakeProcessing processing;
    FakeRecorder recorder;

    // The functions handed out capture `this`, so this object must stay where it is and outlive
    // whatever holds the services.
    VaultDetailActions::Services services() {
        VaultDetailActions::Services s;
        // Makes one recorder per action name. The inner lambda copies `what`, since the parameter
        // refers to a temporary that is gone once log() returns, long before the action runs.
        auto log = [this](const QString &what) {
            return [this, what](const CaptureHistoryRecord &r) { calls << what + ' ' + r.title; };
        };
        s.copy = log("copy");
        s.copyText = log("copyText");
        s.deleteRecord = log("delete");
        s.onAnnotate = log("annotate");
        s.onRetryVideoUpload = log("retry");
        s.revealer = &revealer;
        s.uploadImage = [this](const CaptureHistoryRecord &r, const QString &key,
                               std::function<void(SnipUploadResult)> done) {
            // The key is logged as it arrives here, so a test sees whether it was trimmed on the
            // way.
            calls << "upload " + r.title + ' ' + key;
            uploads.push_back(std::move(done));
        };
        // Reads the field at each call, so a test can change the key after the actions were built.
        s.apiKey = [this] { return apiKey; };
        s.soundsEnabled = [] { return true; };
        s.openSettings = [this](const QString &tab) { calls << "settings " + tab; };
        s.copyPlainText = [this](const QString &text) { calls << "clipboard " + text; };
        s.openUrl = [this](const QUrl &url) {
            calls << "browser " + url.toString();
            return true;
        };
        s.notifier = &notifier;
        s.uploads = &videoUploads;
        s.processing = &processing;
        s.recorder = &recorder;
        return s;
    }
};

// A failed QVERIFY in here marks the test as failed but returns only from this helper; the calling
// test goes on.
void saveDetailScreen(QWidget &widget, const QString &name) {
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    QVERIFY(widget.grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/") + name + ".png"));
}

}  // namespace

// The first four tests drive VaultDetailActions alone, on fakes; the last two open the whole
// window over a real store in a temporary folder. Each test builds its own fakes and vault, so
// none depends on what another left behind.
class TestVaultDetail : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void actionsReachTheirServices();
    void imageUploadNeedsAKeyAndReportsItsEnd();
    void trimWaitsForAPendingTake();
    void linksOpenOnlyOnTheWeb();
    void windowDrivesTheDetailPane();
    void pictures_data();
    void pictures();
};

// Runs each action once and compares the whole log, so a call that is missing, doubled or out of
// order fails the test as well.
void TestVaultDetail::actionsReachTheirServices() {
    FakeActions f;
    VaultDetailActions actions(f.services());
    const CaptureHistoryRecord shot = fakeRecord("shot");
    const CaptureHistoryRecord take = fakeRecord("take", CaptureHistoryKind::video);
    actions.run(Action::annotate, shot);
    actions.run(Action::copy, shot);
    actions.run(Action::copyText, shot);
    actions.run(Action::reveal, shot);
    actions.run(Action::retryVideoUpload, take);
    actions.run(Action::pauseUpload, take);
    actions.run(Action::trim, take);
    actions.run(Action::deleteRecord, shot);
    actions.copyLink(QStringLiteral("https://quibra.test/s/1"));
    // Pausing and trimming leave no entry here although they ran between "retry" and "delete":
    // they go to the upload and recorder fakes, checked next.
    QCOMPARE(f.calls, (QStringList{"annotate shot", "copy shot", "copyText shot", "reveal /nowhere/shot.png",
                                   "retry take", "delete shot", "clipboard https://quibra.test/s/1"}));
    QCOMPARE(f.videoUploads.pauses, 1);
    QCOMPARE(f.recorder.reTrims, QStringList{"take"});
    // A hosted video is watched once per description that names it.
    VaultDetail::Input in;
    in.record = take;
    in.record.remoteURL = QStringLiteral("https://quibra.test/v/abc");
    // The video's ID is not set anywhere in the input: the description takes it from the link, so
    // /v/abc is watched as "abc".
    actions.watch(VaultDetail::describeDetail(in));
    QCOMPARE(f.processing.watched, QStringList{"abc"});
}

// Follows one image upload through its states: refused for want of a key, running, failed, then
// run again to success. The test answers each request by hand through the stored completions.
void TestVaultDetail::imageUploadNeedsAKeyAndReportsItsEnd() {
    FakeActions f;
    VaultDetailActions actions(f.services());
    QSignalSpy changed(&actions, &VaultDetailActions::uploadingChanged);
    const CaptureHistoryRecord shot = fakeRecord("shot");
    // Blank key: the Account tab, nothing else.
    f.apiKey = QStringLiteral("  \n");
    actions.upload(shot);
    QCOMPARE(f.calls, QStringList{"settings account"});
    QVERIFY(!actions.uploadingID());
    QVERIFY(f.notifier.notices.isEmpty());

    f.calls.clear();
    // The blanks around the key are cut before it is passed on: " key-2 " reaches the uploader as
    // "key-2".
    f.apiKey = QStringLiteral(" key-2 ");
    actions.upload(shot);
    QCOMPARE(f.calls, QStringList{"upload shot key-2"});
    QCOMPARE(actions.uploadingID(), shot.id);
    // The second request is dropped, not queued: no completion is stored for it, which is why the
    // retry below finds its own at index 1.
    actions.upload(fakeRecord("other"));  // one image upload at a time
    QCOMPARE(f.uploads.size(), size_t(1));
    f.uploads[0](SnipUploadResult::failure({"Cloud", 7, "The service is unreachable."}));
    QVERIFY(!actions.uploadingID());
    // One signal when the upload starts and one when it ends. The spy was there from the
    // beginning, so the attempt with a blank key is shown to have sent none.
    QCOMPARE(changed.size(), 2);
    QCOMPARE(f.notifier.notices.size(), 1);
    QCOMPARE(f.notifier.notices[0].title, QStringLiteral("Upload Failed"));
    QCOMPARE(f.notifier.notices[0].body, QStringLiteral("The service is unreachable."));
    QVERIFY(f.notifier.notices[0].critical && f.notifier.notices[0].sound);

    // A failure frees the slot, so the same record can be sent again at once.
    actions.upload(shot);
    f.uploads[1](SnipUploadResult::success("https://quibra.test/s/1"));
    QCOMPARE(f.notifier.notices[1].title, QStringLiteral("Snip Uploaded ✓"));
    QCOMPARE(f.notifier.notices[1].body, QStringLiteral("Link copied to clipboard."));
    QVERIFY(!f.notifier.notices[1].critical);
}

// A trim asked for while a take is pending is dropped rather than kept for later: after the second
// request the list holds one "take", not two.
void TestVaultDetail::trimWaitsForAPendingTake() {
    FakeActions f;
    VaultDetailActions actions(f.services());
    f.recorder.pending = true;
    actions.run(Action::trim, fakeRecord("take", CaptureHistoryKind::video));
    QVERIFY(f.recorder.reTrims.isEmpty());
    f.recorder.pending = false;
    actions.run(Action::trim, fakeRecord("take", CaptureHistoryKind::video));
    QCOMPARE(f.recorder.reTrims, QStringList{"take"});
}

// Links of other schemes are turned down before the browser is asked: openLink returns false and
// the log holds just the https address.
void TestVaultDetail::linksOpenOnlyOnTheWeb() {
    FakeActions f;
    VaultDetailActions actions(f.services());
    QVERIFY(actions.openLink(QUrl("https://quibra.test/s/1")));
    QVERIFY(!actions.openLink(QUrl("file:///etc/passwd")));
    QVERIFY(!actions.openLink(QUrl("javascript:alert(1)")));
    QCOMPARE(f.calls, QStringList{"browser https://quibra.test/s/1"});
}

// Takes one window through a hosted video and a screenshot. The fakes' fields are plain data, so
// after changing one the test emits that fake's changed() to make the pane read it again. State
// set here, such as the pending take, carries over into the later steps.
void TestVaultDetail::windowDrivesTheDetailPane() {
    VaultFixture vault;
    QDir().mkpath(vault.saveDir());
    CaptureHistoryRecord take = fakeRecord("take", CaptureHistoryKind::video);
    take.filePath = vault.saveDir() + "/take.mp4";
    take.remoteURL = QStringLiteral("https://quibra.test/v/xyz");
    // Newer than the screenshot by a minute, so the take is the record the pane shows before the
    // test selects anything.
    take.createdAt = QDateTime::currentDateTime();
    // Three bytes that are no playable video: this test needs the file to exist and to have a
    // size, not to play.
    VaultFixture::writeFile(take.filePath, "mp4");
    CaptureHistoryRecord shot = fakeRecord("shot");
    shot.filePath = vault.saveDir() + "/shot.png";
    shot.width = 300;  // as its file
    shot.height = 200;
    shot.createdAt = QDateTime::currentDateTime().addSecs(-60);
    QVERIFY(filledImage({300, 200}, Qt::darkGreen).save(shot.filePath));
    QDir().mkpath(vault.root());
    VaultFixture::writeFile(vault.indexPath(), *CaptureHistoryIndex::encode({take, shot}));
    vault.settings->setTextRecognition(false);
    CaptureHistoryManager &history = vault.open();

    // Here the fakes are handed to the window one by one and services() is not used, so copying,
    // deleting and image uploads do not go to the log. Declared before the view, they are
    // destroyed after it.
    FakeActions f;
    CaptureHistoryView::Services services(history, vault.settings->store());
    services.uploads = &f.videoUploads;
    services.processing = &f.processing;
    services.recorder = &f.recorder;
    services.revealer = nullptr;
    services.openSettings = [&f](const QString &tab) { f.calls << "settings " + tab; };
    services.copyPlainText = [&f](const QString &text) { f.calls << "clipboard " + text; };
    services.openUrl = [&f](const QUrl &url) {
        f.calls << "browser " + url.toString();
        return true;
    };
    // With no key, Upload has to end in the Account tab, which is checked further down.
    services.apiKey = [] { return QString(); };
    CaptureHistoryView view(std::move(services));
    view.resize(1120, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    VaultDetailPane *pane = view.detailPane();
    QTRY_COMPARE(pane->shownID(), take.id);
    // The hosted video is watched; its state then changes the chip.
    QCOMPARE(f.processing.watched, QStringList{"xyz"});
    QVERIFY(pane->linkRow()->isVisible());
    QVERIFY(pane->linkText()->isLink());
    // The key must equal the ID in the take's link, /v/xyz, or the state would not be found for
    // this record.
    f.processing.states.insert("xyz", {false, false, true, "Link no longer works"});
    Q_EMIT f.processing.changed();
    QVERIFY(!pane->linkRow()->isVisible());
    QVERIFY(pane->actionButton("Upload Again"));
    // A take waiting in the trim window disables Trim, with a reason.
    QVERIFY(pane->actionButton("Trim")->isEnabled());
    f.recorder.pending = true;
    Q_EMIT f.recorder.changed();
    QVERIFY(!pane->actionButton("Trim")->isEnabled());
    QVERIFY(!pane->actionButton("Trim")->toolTip().isEmpty());
    f.videoUploads.activePath = take.filePath;
    // The progress shows up in the button's own label, 0.42 as "Pause 42%", so the button below is
    // looked up by that text.
    f.videoUploads.active = {0.42, QString()};
    Q_EMIT f.videoUploads.changed();
    pane->actionButton("Pause 42%")->click();
    QCOMPARE(f.videoUploads.pauses, 1);
    // The rows carry the same upload marks: a local video whose upload
    // failed is marked, the hosted one is not.
    CaptureHistoryRecord local = take;
    // Same file path as the take but no link. The failure is stored by path, so it is the missing
    // link alone that makes one record marked and the other not.
    local.remoteURL.reset();
    f.videoUploads.failed.insert(take.filePath, QStringLiteral("Network lost"));
    QVERIFY(view.rowDelegate()->status(local).uploadFailed);
    QVERIFY(!view.rowDelegate()->status(take).uploadFailed);
    QVERIFY(!view.rowDelegate()->status(shot).isUploading);
    f.videoUploads.failed.clear();

    // The screenshot: zoom resets per record, Upload without a key opens
    // the Account tab, the zoom bar's expand opens the image overlay.
    view.setSelection(shot.id);
    QCOMPARE(pane->shownID(), shot.id);
    // The selection takes effect at once, but the picture is decoded later, so it has to be waited
    // for.
    QTRY_VERIFY(pane->preview()->hasImage());
    // The percentage is the scale on screen: this small capture is fitted
    // to the preview, so it shows enlarged.
    const QSizeF fitted = QSizeF(300, 200).scaled(
        VaultPreviewLayout::screenshotFrame(QSizeF(pane->preview()->size()), 1.0), Qt::KeepAspectRatio);
    // Makes sure the case is a real enlargement, more than 1.2 times the 300 pixels; otherwise the
    // label below could not tell the scale on screen from the zoom factor.
    QVERIFY(fitted.width() > 360);
    QCOMPARE(pane->zoomBar()->resetButton()->text(), VaultZoom::label(fitted.width() / 300));
    pane->zoomBar()->zoomInButton()->click();
    QCOMPARE(view.detail()->zoom(), 1.25);
    // The label is the zoom times the fitted scale. If the capture were fitted at 600 wide, it
    // would show a scale of 2 at zoom 1.0 and 2.5 after one step to 1.25.
    QCOMPARE(pane->zoomBar()->resetButton()->text(), VaultZoom::label(1.25 * fitted.width() / 300));
    view.setSelection(take.id);
    QCOMPARE(view.detail()->zoom(), 1.0);
    view.setSelection(shot.id);
    pane->actionButton("Upload")->click();
    // Compares the whole log, so this also shows that none of the steps before it opened settings,
    // the clipboard or the browser.
    QCOMPARE(f.calls, QStringList{"settings account"});
    pane->zoomBar()->expandButton()->click();
    QVERIFY(view.detail()->imageOverlay());
    // The video overlay wins: opening it closes the image overlay.
    view.detail()->expandVideo(take.filePath);
    QVERIFY(view.detail()->videoOverlay());
    QVERIFY(!view.detail()->imageOverlay());
    QTest::keyClick(view.detail()->videoOverlay(), Qt::Key_Escape);
    QVERIFY(!view.detail()->videoOverlay());

    // A re-trim writes a new file over the take and a new length into its
    // record: the size chip and the player follow.
    const auto sizeChip = [pane] {
        // Found by its symbol, as the text is what changes. Without such a chip the result is
        // empty, which the check on `before` rules out at the start.
        for (const VaultBadge *chip : pane->chips()) {
            if (chip->content().symbol == QLatin1String("internaldrive")) return chip->content().text;
        }
        return QString();
    };
    view.setSelection(take.id);
    QTRY_COMPARE(pane->shownID(), take.id);
    const QString before = sizeChip();
    QVERIFY(!before.isEmpty());
    // Without this the last check would prove nothing: the path stays the same across a trim, so
    // the source would match even if the pane had never set it again.
    pane->preview()->player()->setSource(QString());  // marks the player's source as stale
    // Grows the file from 3 bytes to 250,000, so the chip's text must differ.
    VaultFixture::writeFile(take.filePath, QByteArray(250'000, 'x'));
    history.applyTrim(take.id, 7);
    QTRY_VERIFY(sizeChip() != before);
    QCOMPARE(sizeChip(), QLocale().formattedDataSize(250'000, 1, QLocale::DataSizeSIFormat));
    QCOMPARE(pane->preview()->player()->source(), take.filePath);
}

// The names do more than label the rows: pictures() picks the record's kind by their prefix,
// compares them whole for the details, and uses them in the picture's file name. A renamed state
// can silently fall into another branch.
void TestVaultDetail::pictures_data() {
    QTest::addColumn<QString>("state");
    for (const char *state : {"screenshot", "scroll-snip", "video-uploading", "video-paused", "video-interrupted",
                              "video-failed", "video-processing", "video-missing-host", "video-earlier-version",
                              "hosted", "missing-file", "image-overlay", "image-overlay-missing", "video-overlay"})
        QTest::newRow(state) << QString::fromLatin1(state);
}

// Builds one record and its file for the state, sets the fakes before the window opens, waits
// until the pane has settled, checks what that state must show and then saves the picture.
void TestVaultDetail::pictures() {
    QFETCH(QString, state);
    VaultFixture vault;
    QDir().mkpath(vault.saveDir());
    CaptureHistoryRecord r = fakeRecord("Quarterly report");
    r.createdAt = QDateTime::currentDateTime();
    r.ocrText = QStringLiteral("Quarterly report");
    if (state.startsWith("video") || state == "hosted") {
        r.kind = CaptureHistoryKind::video;
        r.filePath = vault.saveDir() + "/take.mp4";
        r.resolution = "1080p";
        r.fps = 30;
        r.duration = 75;
        // "hosted" keeps a path in its record but gets no file, so it stands for a video that is
        // left only behind its link.
        if (state != "hosted") VaultFixture::writeFile(r.filePath, "mp4");
        if (state == "video-processing" || state == "video-missing-host" || state == "hosted" ||
            state == "video-earlier-version")
            r.remoteURL = QStringLiteral("https://quibra.test/v/abc123");
    } else if (state == "scroll-snip") {
        r.kind = CaptureHistoryKind::scrollSnip;
        r.filePath = vault.saveDir() + "/tall.png";
        QImage tall(600, 6000, QImage::Format_RGB32);
        // Bands of 20 rows, each one hue further: row 0 has hue 0, row 5999 has hue 299. Filling
        // the rows as QRgb relies on the image's 32-bit format.
        for (int y = 0; y < tall.height(); ++y)
            std::fill_n(reinterpret_cast<QRgb *>(tall.scanLine(y)), tall.width(),
                        QColor::fromHsv((y / 20) % 360, 90, 235).rgb());
        QVERIFY(tall.save(r.filePath));
        r.width = 600;
        r.height = 6000;
        r.remoteURL = QStringLiteral("https://quibra.test/s/k3");
    } else {
        r.filePath = vault.saveDir() + "/shot.png";
        if (state != "missing-file" && state != "image-overlay-missing") {
            QImage shot(1440, 900, QImage::Format_RGB32);
            shot.fill(QColor(236, 238, 242));
            QPainter p(&shot);
            p.fillRect(0, 0, 1440, 40, QColor(210, 214, 222));
            p.fillRect(120, 120, 700, 420, QColor(80, 120, 220));
            // The painter must let go of the image before it is saved.
            p.end();
            QVERIFY(shot.save(r.filePath));
        }
    }
    QDir().mkpath(vault.root());
    VaultFixture::writeFile(vault.indexPath(), *CaptureHistoryIndex::encode({r}));
    vault.settings->setTextRecognition(false);
    CaptureHistoryManager &history = vault.open();
    FakeActions f;
    if (state == "video-uploading") {
        f.videoUploads.activePath = r.filePath;
        f.videoUploads.active = {0.37, QStringLiteral("4 MB/s · 50 MB left · about 1 min")};
    }
    // The first word decides the state: the fake reads "Paused" and "Interrupted" at the start of
    // the message as those stops, and anything else as a failure.
    if (state == "video-paused") f.videoUploads.failed.insert(r.filePath, "Paused — resume any time.");
    if (state == "video-interrupted") f.videoUploads.failed.insert(r.filePath, "Interrupted — resume any time.");
    if (state == "video-failed") f.videoUploads.failed.insert(r.filePath, "The host refused the file.");
    // Set for each state, but the fake looks at it only for a path listed in `failed`, so it shows
    // in the three stopped states alone.
    f.videoUploads.reached.insert(r.filePath, 0.42);
    if (state == "video-earlier-version") f.videoUploads.changedSinceUpload << r.filePath;
    if (state == "video-processing") f.processing.states.insert("abc123", {false, false, false, "Processing 40%"});
    if (state == "video-missing-host")
        f.processing.states.insert("abc123", {false, false, true, "Link no longer works"});
    CaptureHistoryView::Services services(history, vault.settings->store());
    services.uploads = &f.videoUploads;
    services.processing = &f.processing;
    services.recorder = &f.recorder;
    CaptureHistoryView view(std::move(services));
    view.resize(1120, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE(view.detailPane()->shownID(), r.id);
    PreviewArea *preview = view.detailPane()->preview();
    // Waited for only where the file was written; without one there is no picture to come.
    if (r.isImage() && state != "missing-file" && state != "image-overlay-missing") QTRY_VERIFY(preview->hasImage());
    if (state == "missing-file") QTRY_COMPARE(preview->mode(), PreviewArea::Mode::placeholder);
    if (state.startsWith("image-overlay")) {
        view.detail()->expandImage(r);
        // The overlay exists only once expandImage() has run, so the spy is attached after it and
        // relies on the signal coming later, from the event loop. The signal is expected for the
        // missing file too.
        QSignalSpy loaded(view.detail()->imageOverlay(), &ExpandedImageOverlay::loaded);
        QVERIFY(loaded.wait(10000));
    }
    if (state == "video-overlay") view.detail()->expandVideo(r.filePath);
    // A video being sent cannot be trimmed under it; one whose file changed
    // after its upload offers to send it again, and its row is not marked
    // plainly uploaded.
    if (state == "video-uploading") {
        QVERIFY(!view.detailPane()->actionButton("Trim")->isEnabled());
        QCOMPARE(view.detailPane()->actionButton("Trim")->toolTip(),
                 QString::fromUtf8(VaultDetail::kTrimWhileUploadingHelp));
        // The reason is in the pane too, not only in a tooltip.
        QVERIFY(view.detailPane()->note()->isVisible());
        QCOMPARE(view.detailPane()->note()->text(), QString::fromUtf8(VaultDetail::kTrimWhileUploadingNote));
    } else {
        QVERIFY(!view.detailPane()->note()->isVisible());
    }
    // A stop reads as what it was on the row and the card: only a failure
    // is marked as one.
    if (state == "video-paused" || state == "video-interrupted" || state == "video-failed") {
        const RecordRowDelegate::Status marks = view.rowDelegate()->status(r);
        QCOMPARE(marks.uploadFailed, state == "video-failed");
        QCOMPARE(marks.uploadPaused, state != "video-failed");
        // All three stops offer to go on from where they were, a failure as well; the 42% is the
        // fraction set in `reached`.
        QVERIFY(view.detailPane()->actionButton("Resume Upload 42%"));
    }
    if (state == "video-earlier-version") {
        QVERIFY(view.detailPane()->actionButton("Upload Again"));
        QVERIFY(view.detailPane()->actionButton("Trim")->isEnabled());
        // The row uses the same mark as for a failed upload, although nothing is listed in
        // `failed` for this state.
        QVERIFY(view.rowDelegate()->status(r).uploadFailed);
    }
    // Gives the event loop a moment for layout and painting still under way before the picture is
    // taken.
    QTest::qWait(50);
    saveDetailScreen(view, "vault-detail-" + state);
}

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestVaultDetail)
#include "tst_vault_detail.moc"
