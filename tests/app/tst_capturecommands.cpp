/*
 * Runs CaptureCommands against fake services and checks where each image, window title and notice
 * ends up. The fixture hands the commands pointers to fakes for grabbing, showing, naming and
 * scroll captures, plus a callback that answers whether screen recording is granted. Some fakes
 * answer at once, while others keep the completion so that a test can finish the capture at a
 * chosen moment. Editor, onboarding and recorder windows are looked up by name through
 * WindowCoordinator, and cleanup deletes what is left between tests. The tests on saved edits load
 * off the main thread, so they poll for the outcome instead of checking straight after the call.
 */
#include "testing/AnnotationMetaType.h"
#include "testing/LogCapture.h"
#include "testing/MainThreadPing.h"
#include "capture/vault/VaultTestSupport.h"
#include "ShellFakes.h"
#include "app/CaptureCommands.h"
#include "app/CaptureSourceService.h"
#include "app/OwnWindowRegions.h"
#include "testing/StubWindowContents.h"
#include "app/QuickAccessService.h"
#include "recording/session/RecorderState.h"
#include "app/ScreenshotService.h"
#include "app/ScrollSnipService.h"
#include "app/ShellWindow.h"
#include "app/WindowCoordinator.h"
#include "core/AppEvents.h"
#include "core/SettingsModel.h"

#include <QApplication>
#include <QTimer>
#include <QLayout>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// Full-display and clipboard requests are answered inside the call, from values set beforehand. An
// area request is just stored, so the test plays the user who finishes or cancels the selection
// later.
class FakeScreenshots : public ScreenshotService {
public:
    std::optional<QImage> full;
    std::optional<QImage> clipboard;
    int fullCalls = 0;
    std::function<void(std::optional<QImage>)> area;
    std::optional<QRect> selected;
    std::optional<QRect> lastSelectedArea() const override { return selected; }
    void captureFullDisplay(std::function<void(std::optional<QImage>, QByteArray)> completion) override {
        ++fullCalls;
        completion(full, {});
    }
    void capturePartial(std::function<void(std::optional<QImage>)> completion) override {
        // A second request overwrites the first completion, so a test that needs an earlier one
        // has to move it out before triggering another.
        area = std::move(completion);
    }
    void imageFromClipboard(std::function<void(std::optional<QImage>)> completion) override { completion(clipboard); }
};

// Keeps parallel lists: entry i of shown, titles and ownWindows describes the same show() call.
class FakeQuickAccessService : public QuickAccessService {
public:
    QList<QPair<QSize, bool>> shown;  // image size, Scroll Snip flag
    QList<std::optional<QString>> titles;
    QList<QList<QRect>> ownWindows;
    void show(const QImage &image, bool isScrollSnip, const std::optional<QString> &sourceTitle,
              const QList<QRect> &windows, const QByteArray &, std::function<void()> recorded) override {
        // Runs before the lists grow, so a callback that looked at them would not yet find this
        // capture.
        if (recorded) recorded();
        shown.append({image.size(), isScrollSnip});
        titles.append(sourceTitle);
        ownWindows.append(windows);
    }
};

// Names its answers by a running count, so a title proves which snapshot a capture used. While
// holding is set the answer is parked in held until the test calls answer().
class FakeCaptureSource : public CaptureSourceService {
public:
    int snapshots = 0;
    // Set: answers wait until answer() (the front window not read yet).
    bool holding = false;
    std::function<void(std::optional<QString>)> held;
    // Each snapshot names another window, so a capture shows which one it kept.
    void snapshot(std::function<void(std::optional<QString>)> done) override {
        ++snapshots;
        if (holding) {
            held = std::move(done);
            return;
        }
        done(QStringLiteral("Window %1").arg(snapshots));
    }
    // The exchange empties held before the call, so the same snapshot cannot be answered twice;
    // calling this with nothing held would throw std::bad_function_call. The number is the count
    // at the time of answering, not at the time of the request.
    void answer() { std::exchange(held, {})(QStringLiteral("Window %1").arg(snapshots)); }
};

// Stores the completion so that a test can hand in either a stitched image or an error.
class FakeScrollSnips : public ScrollSnipService {
public:
    Completion completion;
    void capture(Completion c) override { completion = std::move(c); }
};

// Counts the calls and leaves the recording state alone: after stopRecording() the flag set by
// setRecording(true) still stands, which lets one test stop twice.
class FakeRecorder : public RecorderState {
public:
    int toggles = 0;
    int stops = 0;
    void togglePause() override { ++toggles; }
    void stopRecording() override { ++stops; }
};

QImage image(int width, int height) {
    QImage out(width, height, QImage::Format_ARGB32);
    out.fill(Qt::white);
    return out;
}

// Three default annotations are enough to tell kept edits from lost ones: the tests look at the
// count, as in "edits=3" in the log.
EditorEdits threeAnnotations() {
    EditorEdits edits;
    edits.imageSize = QSizeF(100, 100);
    for (int i = 0; i < 3; ++i) edits.annotations.append(Annotation{});
    return edits;
}

// The order of the members matters, because later ones are built from references to earlier ones:
// the folder comes before the settings that live in it, and windows, notifier and events before
// commands.
struct CommandsFixture {
    QTemporaryDir dir;
    // Settings and autostart entries go to the temporary folder, so a test run does not touch the
    // user's own.
    SettingsModel settings{dir.filePath("q.conf"), nullptr, dir.filePath("autostart")};
    FakeRecorder recorder;
    FakePermissions permissions;
    StubWindowContents contents;
    WindowCoordinator windows{recorder, permissions, contents};
    RecordingNotifier notifier;
    AppEvents events;
    CaptureCommands commands{{settings, recorder, permissions, windows, notifier, events}};
    FakeScreenshots screenshots;
    FakeQuickAccessService quickAccess;
    FakeCaptureSource source;
    FakeScrollSnips scrollSnips;
    // Read through the lambda on each query, so a test can change it between two commands.
    bool grantedNow = true;

    CommandsFixture() {
        commands.modules = {&screenshots, &quickAccess, &source, &scrollSnips};
        commands.screenRecordingGrantedNow = [this] { return grantedNow; };
    }
};

}  // namespace

class TestCaptureCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest runs this after each test function and each data row. The fixture's windows are found
    // by name across the whole application, so one left behind could satisfy, or break, a
    // findWindow check in the next test.
    void cleanup() {
        for (QWidget *w : QApplication::topLevelWidgets()) delete w;
    }
    void gateBlocksEveryScreenCommand();
    void gateWithoutAGuideIsANotice();
    void fullSnipRoutesToTheModules();
    void areaSnipShowsOnALaterTurnAndCancelIsSilent();
    void ourWindowsInAnAreaAreHandedOnInItsPixels();
    void ownWindowRegionsInPicture_data();
    void ownWindowRegionsInPicture();
    void scrollSnipOutcomes_data();
    void scrollSnipOutcomes();
    void missingModulesSaySo();
    void pasteSnip();
    void annotateFromVault();
    void hostileSavedEditsKeepTheAppResponsive_data();
    void hostileSavedEditsKeepTheAppResponsive();
    void handOffAsksAnOpenEditorFirst();
    void recordingCommands();
};

void TestCaptureCommands::gateBlocksEveryScreenCommand() {
    LogCapture log;
    CommandsFixture f;
    // The cached grant says yes; the system, asked now, says no.
    f.grantedNow = false;
    // The four commands that need the screen; each must be refused by itself, whatever the ones
    // before it did.
    const QList<std::function<void()>> commands = {
        [&] { f.commands.triggerFullSnip(); },
        [&] { f.commands.triggerAreaSnip(); },
        [&] { f.commands.triggerScrollSnip(); },
        [&] { f.commands.recordScreen(); },
    };
    for (int i = 0; i < commands.size(); ++i) {
        // Empties the log first, so the comparison sees the lines of this one command and fails on
        // an extra line too.
        log.take();
        commands[i]();
        QCOMPARE(log.take(), QStringList{"capture blocked — Screen Recording not granted"});
        // Each refusal also refreshes the cached permission state once, so after the command with
        // index 2 the count is 3.
        QCOMPARE(f.permissions.refreshes, i + 1);
    }
    QVERIFY(WindowCoordinator::findWindow("onboarding"));
    QVERIFY(!WindowCoordinator::findWindow("recorder"));
    // The gate comes before the first step of a capture: no window title is read, no grab starts
    // and no completion is waiting. The user gets the onboarding window in place of a notice.
    QCOMPARE(f.source.snapshots, 0);
    QCOMPARE(f.screenshots.fullCalls, 0);
    QVERIFY(!f.screenshots.area);
    QVERIFY(!f.scrollSnips.completion);
    QVERIFY(f.notifier.notices.isEmpty());

    // Paste Snip needs no grant.
    f.screenshots.clipboard = image(20, 10);
    f.commands.pasteSnip();
    QVERIFY(f.recorder.isEditorOpen());
}

// Where the guide cannot help (no desktop portal), a notice says why and no
// onboarding window opens.
void TestCaptureCommands::gateWithoutAGuideIsANotice() {
    CommandsFixture f;
    f.grantedNow = false;
    f.commands.screenUnavailableNotice = [] { return QStringLiteral("No portal here."); };
    f.commands.triggerFullSnip();
    f.commands.triggerAreaSnip();
    // One notice per refused command, here two equal ones, with the callback's text as the body.
    QCOMPARE(f.notifier.notices, QStringList(2, QStringLiteral("Screen Capture Unavailable | No portal here.")));
    QVERIFY(!WindowCoordinator::findWindow("onboarding"));
    QCOMPARE(f.screenshots.fullCalls, 0);
    QVERIFY(!f.screenshots.area);
}

void TestCaptureCommands::fullSnipRoutesToTheModules() {
    CommandsFixture f;
    f.screenshots.full = image(1920, 1080);
    f.commands.triggerFullSnip();
    QCOMPARE(f.source.snapshots, 1);
    QCOMPARE(f.screenshots.fullCalls, 1);
    // No event loop turn is needed here, because the source and the grab both answer inside their
    // calls.
    QCOMPARE(f.quickAccess.shown, (QList<QPair<QSize, bool>>{{QSize(1920, 1080), false}}));
    QCOMPARE(f.quickAccess.titles, (QList<std::optional<QString>>{QStringLiteral("Window 1")}));

    // A failed capture ends silently.
    f.screenshots.full.reset();
    f.commands.triggerFullSnip();
    QCOMPARE(f.quickAccess.shown.size(), 1);
    QVERIFY(f.notifier.notices.isEmpty());

    // Right after launch the source answers later: the grab waits for it
    // and the capture bears its title.
    f.screenshots.full = image(640, 480);
    f.source.holding = true;
    f.commands.triggerFullSnip();
    // Still 2: one grab from the first snip and one from the failed snip. The third snip has asked
    // for a title and must not grab until that is answered.
    QCOMPARE(f.screenshots.fullCalls, 2);
    f.source.answer();
    QCOMPARE(f.screenshots.fullCalls, 3);
    // The failed snip used up "Window 2", so the third snapshot is "Window 3".
    QCOMPARE(f.quickAccess.titles.last(), std::optional<QString>(QStringLiteral("Window 3")));
}

// Snapshots are numbered across the whole test: the cancelled area snip takes 1, the second area
// snip 2 and the full snip 3.
void TestCaptureCommands::areaSnipShowsOnALaterTurnAndCancelIsSilent() {
    CommandsFixture f;
    f.commands.triggerAreaSnip();
    QCOMPARE(f.source.snapshots, 1);
    QVERIFY(f.screenshots.area);
    f.screenshots.area(std::nullopt);  // cancelled
    // A finished area is shown on a later turn of the event loop, so checking for an empty list
    // without this turn would pass even if the cancelled capture were about to show.
    QCoreApplication::processEvents();
    QVERIFY(f.quickAccess.shown.isEmpty());
    QVERIFY(f.notifier.notices.isEmpty());

    f.commands.triggerAreaSnip();
    // Takes the completion out of the fake, to be called after the full snip has run from start to
    // end.
    auto finishArea = std::exchange(f.screenshots.area, {});
    // A full snip taken while the area is being chosen takes its own
    // snapshot; the area keeps the one taken before its overlay showed.
    f.screenshots.full = image(10, 10);
    f.commands.triggerFullSnip();
    finishArea(image(300, 200));
    QCoreApplication::processEvents();
    // The full snip is listed first because it finished first, and the titles follow that order: 3
    // for the full snip, 2 for the area. A title kept in one shared place would give the area
    // "Window 3".
    QCOMPARE(f.quickAccess.shown, (QList<QPair<QSize, bool>>{{QSize(10, 10), false}, {QSize(300, 200), false}}));
    QCOMPARE(f.quickAccess.titles,
             (QList<std::optional<QString>>{QStringLiteral("Window 3"), QStringLiteral("Window 2")}));
}

// A window of ours that stays for captures (a pinned snip) in the selected
// area: its place in the area's picture goes with the capture, so its text
// does not name it.
void TestCaptureCommands::ourWindowsInAnAreaAreHandedOnInItsPixels() {
    CommandsFixture f;
    QWidget pinned;
    pinned.setGeometry(200, 150, 100, 50);
    pinned.show();
    // The window has to be on screen before the snip, since its real frame is what gets handed on.
    QVERIFY(QTest::qWaitForWindowExposed(&pinned));
    // The selection and the picture are both 400 by 300, so one point is one pixel and the
    // expected rectangle is the frame moved by the area's corner: a frame at (200, 150) lands at
    // (100, 50).
    f.screenshots.selected = QRect(100, 100, 400, 300);
    f.commands.triggerAreaSnip();
    f.screenshots.area(image(400, 300));
    QCoreApplication::processEvents();
    QCOMPARE(f.quickAccess.ownWindows, QList<QList<QRect>>{{pinned.frameGeometry().translated(-100, -100)}});
}

// Frames and area are in desktop points, and ratio is the number of picture pixels per point. The
// expected rectangles are in pixels, counted from the picture's top left corner.
void TestCaptureCommands::ownWindowRegionsInPicture_data() {
    QTest::addColumn<QList<QRect>>("frames");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QList<QRect>>("pixels");
    QTest::newRow("inside") << QList<QRect>{{300, 200, 100, 50}} << QRect(0, 0, 1920, 1080) << 1.0
                            << QList<QRect>{{300, 200, 100, 50}};
    // The window spans 50 to 150 on both axes and the area starts at (100, 80), so 50 by 70 of it
    // remain, at the picture's origin.
    QTest::newRow("clipped, offset area")
        << QList<QRect>{{50, 50, 100, 100}} << QRect(100, 80, 400, 300) << 1.0 << QList<QRect>{{0, 0, 50, 70}};
    // The first window ends at 50, before the area begins at 100; the second starts at 600, past
    // the area's far edges at 500 and 400. Neither may leave an empty rectangle in the list.
    QTest::newRow("outside left out") << QList<QRect>{{0, 0, 50, 50}, {600, 600, 10, 10}} << QRect(100, 100, 400, 300)
                                      << 1.0 << QList<QRect>{};
    // The area's corner is subtracted before scaling: 1930 - 1920 = 10 points gives 20 pixels, and
    // 100 by 40 points gives 200 by 80 pixels. Scaling the frame alone would put it far outside
    // the picture.
    QTest::newRow("two pixels per point, second monitor")
        << QList<QRect>{{1930, 10, 100, 40}} << QRect(1920, 0, 1280, 720) << 2.0 << QList<QRect>{{20, 20, 200, 80}};
}

void TestCaptureCommands::ownWindowRegionsInPicture() {
    QFETCH(QList<QRect>, frames);
    QFETCH(QRect, area);
    QFETCH(qreal, ratio);
    QFETCH(QList<QRect>, pixels);
    QCOMPARE(OwnWindowRegions::inPicture(frames, area, ratio), pixels);
}

void TestCaptureCommands::scrollSnipOutcomes_data() {
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<int>("shown");
    // Both error rows pass the same false flag, so it is the message "Cancelled." that keeps this
    // one silent.
    QTest::newRow("cancelled") << false << "Cancelled." << QStringList() << 0;
    QTest::newRow("failed") << false << "Select a larger area."
                            << QStringList{"Scroll Snip Failed | Select a larger area."} << 0;
    // The message column is unused on success. A stitched capture gives a notice as well as a
    // card, unlike a full snip, which gives just the card.
    QTest::newRow("stitched") << true << ""
                              << QStringList{"Scroll Snip Ready | Choose Copy, Save, Annotate, or Upload."} << 1;
}

void TestCaptureCommands::scrollSnipOutcomes() {
    QFETCH(bool, succeeds);
    QFETCH(QString, message);
    QFETCH(QStringList, notices);
    QFETCH(int, shown);
    CommandsFixture f;
    f.commands.triggerScrollSnip();
    QCOMPARE(f.source.snapshots, 1);
    QVERIFY(f.scrollSnips.completion);
    if (succeeds) {
        f.scrollSnips.completion(ScrollOutcome<QImage>(image(800, 5000)));
    } else {
        f.scrollSnips.completion(ScrollOutcome<QImage>(ScrollCaptureError{message, false}));
    }
    QCOMPARE(f.notifier.notices, notices);
    QCOMPARE(f.quickAccess.shown.size(), shown);
    // The guard is needed because first() must not be called on an empty list, which is what the
    // two error rows leave. The flag checked is the one that marks a Scroll Snip.
    if (shown) QVERIFY(f.quickAccess.shown.first().second);
    if (shown) QCOMPARE(f.quickAccess.titles.first(), QStringLiteral("Window 1"));
}

void TestCaptureCommands::missingModulesSaySo() {
    LogCapture log;
    CommandsFixture f;
    // Sets the module pointers to null; each command has to test its own before use.
    f.commands.modules = {};
    f.commands.triggerFullSnip();
    f.commands.triggerAreaSnip();
    f.commands.triggerScrollSnip();
    f.commands.pasteSnip();
    const QString text = log.text();
    // Five log lines against four notices: a missing title source is logged but does not bother
    // the user, as a capture can do without a title.
    for (const char *line :
         {"full-display snip — not available in this session", "area snip — not available in this session",
          "Scroll Snip — not available in this session", "Paste Snip — not available in this session",
          "capture source snapshot — not available in this session"}) {
        QVERIFY2(text.contains(QString::fromUtf8(line)), line);
    }
    // The user is told, in a notice that also reaches a desktop without
    // notifications.
    QCOMPARE(f.notifier.notices, (QStringList{"Not Available | Full Screen Snip isn't available in this session.",
                                              "Not Available | Select Area Snip isn't available in this session.",
                                              "Not Available | Scroll Snip isn't available in this session.",
                                              "Not Available | Paste Snip isn't available in this session."}));
    // Runs parallel to notices, one flag for each.
    QCOMPARE(f.notifier.critical, (QList<bool>{true, true, true, true}));
    QVERIFY(!f.recorder.isEditorOpen());

    // A capture with nowhere to go is said to be lost, not silently dropped.
    f.commands.modules.screenshots = &f.screenshots;
    // The grab now works but the service that shows captures is still null, so the image gets as
    // far as the hand-over. The missing title source does not stop it either.
    f.screenshots.full = image(10, 10);
    f.notifier.notices.clear();
    f.commands.triggerFullSnip();
    QCOMPARE(f.notifier.notices, QStringList{"Not Available | Keeping captures isn't available in this session."});
}

void TestCaptureCommands::pasteSnip() {
    LogCapture log;
    CommandsFixture f;
    f.commands.pasteSnip();
    QCOMPARE(f.notifier.notices, QStringList{"Nothing to Paste | Copy an image or screenshot to the clipboard first."});
    QCOMPARE(f.notifier.critical, QList<bool>{true});
    QVERIFY(!f.recorder.isEditorOpen());

    f.screenshots.clipboard = image(1440, 900);
    f.commands.pasteSnip();
    // The log gives the size in points, which equals the pixel size here because the image has a
    // device pixel ratio of 1.
    QVERIFY(log.contains("openEditor 1440×900pt, scrollSnip=false, record=none, edits=0"));
    QVERIFY(f.recorder.isEditorOpen());
    QCOMPARE(f.recorder.currentImage.size(), QSize(1440, 900));
    // A pasted image does not come from the vault, so the editor gets neither a record id nor
    // saved edits with it.
    QVERIFY(!f.recorder.currentRecordID);
    QVERIFY(!f.recorder.currentEdits);
    QVERIFY(WindowCoordinator::findWindow("editor"));
}

void TestCaptureCommands::annotateFromVault() {
    LogCapture log;
    CommandsFixture f;
    CaptureHistoryRecord record;
    record.id = QUuid::fromString(QStringLiteral("{1b4e28ba-2fa1-11d2-883f-0016d3cca427}"));
    record.kind = CaptureHistoryKind::scrollSnip;
    // The fixture leaves loadEditable unset. The notice is then there as soon as the call returns,
    // unlike in the next case, which has to be polled for.
    f.commands.annotateFromVault(record);  // nothing can load it
    QCOMPARE(f.notifier.notices, QStringList{"Can't Open Capture | The image file is missing or unreadable."});
    f.commands.loadEditable = [](const CaptureHistoryRecord &) {
        return std::optional<CaptureHistoryManager::Editable>();
    };
    f.commands.annotateFromVault(record);  // the file is gone
    QTRY_COMPARE(f.notifier.notices.size(), 2);

    // Read on another thread; the editor opens on this one.
    f.commands.loadEditable = [main = QThread::currentThread()](const CaptureHistoryRecord &) {
        // Returns nothing when called on the test's own thread. Loading there would raise a third
        // notice and the log line awaited below would never come.
        if (QThread::currentThread() == main) return std::optional<CaptureHistoryManager::Editable>();
        return std::optional(CaptureHistoryManager::Editable{image(400, 3000), QSizeF(400, 3000), threeAnnotations()});
    };
    f.commands.annotateFromVault(record);
    // The record is named by the first eight hex digits of its id in upper case, and
    // scrollSnip=true comes from the record's kind, since the loader's result carries no such flag
    // here.
    QTRY_VERIFY(log.contains("openEditor 400×3000pt, scrollSnip=true, record=1B4E28BA, edits=3"));
    QCOMPARE(f.notifier.notices.size(), 2);
    QCOMPARE(f.recorder.currentRecordID, std::optional(record.id));
    QVERIFY(f.recorder.currentImageIsScrollSnip);
    QCOMPARE(f.recorder.currentEdits->annotations.size(), 3);
}

void TestCaptureCommands::hostileSavedEditsKeepTheAppResponsive_data() {
    QTest::addColumn<AnnotationKind>("kind");
    QTest::addColumn<qsizetype>("textLength");
    QTest::addColumn<qsizetype>("points");
    // Each row makes one part of the annotation huge and leaves the other at zero, so a refusal
    // can be traced to the text or to the points.
    QTest::newRow("5 MB text") << AnnotationKind::text << qsizetype(5'000'000) << qsizetype(0);
    QTest::newRow("stroke of 500,000 points") << AnnotationKind::pen << qsizetype(0) << qsizetype(500'000);
}

// Saved edits of megabytes, reopened from a real vault: read and refused off
// the main thread, whose timer keeps ticking; the capture opens without them
// and the user hears why.
void TestCaptureCommands::hostileSavedEditsKeepTheAppResponsive() {
    QFETCH(AnnotationKind, kind);
    QFETCH(qsizetype, textLength);
    QFETCH(qsizetype, points);
    VaultFixture vaultFixture;
    CaptureHistoryManager &vault = vaultFixture.open();
    const auto record = vault.recordScreenshot(VaultFixture::image(20, 10, 1.0, Qt::red), false);
    QVERIFY(record);
    vaultFixture.settle();
    // Writes straight into the vault's Edits folder under the record's id, so the huge file is met
    // on loading without having passed through the vault's own saving.
    VaultFixture::writeFile(vaultFixture.root() + "/Edits/" + record->idText() + ".json",
                            VaultFixture::hostileEdits(kind, textLength, points));
    CommandsFixture f;
    // Captured by reference: the vault fixture is declared before the commands fixture and so
    // outlives it.
    f.commands.loadEditable = [&vault](const CaptureHistoryRecord &r) { return vault.editable(r); };

    MainThreadPing ping;
    // The delay starts the load from inside the event loop, once the ping has had time to tick; a
    // call made directly here would run before the loop does.
    QTimer::singleShot(100, [&] { f.commands.annotateFromVault(*record); });
    // The long limit allows for slow work on the other thread. How long the main thread may stall
    // is bounded separately, by the one-second check on the ping gap.
    QTRY_VERIFY_WITH_TIMEOUT(f.recorder.currentRecordID == std::optional(record->id), 60000);
    QVERIFY(ping.settle());
    qInfo("longest gap between pings: %lld ms", ping.longestGapMs());
    QVERIFY2(ping.longestGapMs() < 1000, qPrintable(QString::number(ping.longestGapMs())));
    // The record id is set but the edits are not: the picture was opened and its edits alone were
    // refused, with a single notice.
    QVERIFY(!f.recorder.currentEdits);
    QCOMPARE(f.notifier.notices.size(), 1);
    QVERIFY2(f.notifier.notices[0].startsWith("Edits Not Loaded | "), qPrintable(f.notifier.notices[0]));
}

void TestCaptureCommands::handOffAsksAnOpenEditorFirst() {
    CommandsFixture f;
    QVERIFY(f.commands.openEditor(image(10, 10), false, std::nullopt, std::nullopt));
    // The session number tells a kept editor from a replaced one, even where the window is the
    // same.
    const quint64 first = f.recorder.editorSession();
    int asked = 0;
    bool keep = true;
    // Returning true lets the editor go; false keeps its session.
    f.recorder.editorShouldClose = [&] {
        ++asked;
        return !keep;
    };
    // The editor keeps its unsaved session: the new image waits, the editor
    // comes to the front.
    WindowCoordinator::findWindow("editor")->hide();
    // Passes edits and another image size on purpose, so that any part of the refused request that
    // got through would show in the checks below.
    QVERIFY(!f.commands.openEditor(image(20, 20), true, std::nullopt, threeAnnotations()));
    QCOMPARE(asked, 1);
    QCOMPARE(f.recorder.editorSession(), first);
    QCOMPARE(f.recorder.currentImage.size(), QSize(10, 10));
    QVERIFY(!f.recorder.currentEdits);
    QVERIFY(WindowCoordinator::findWindow("editor")->isVisible());

    // Saved or discarded: the new session replaces it.
    keep = false;
    QVERIFY(f.commands.openEditor(image(20, 20), true, std::nullopt, std::nullopt));
    QCOMPARE(asked, 2);
    // One step up, although two requests came after the first: the refused one did not use up a
    // session number.
    QCOMPARE(f.recorder.editorSession(), first + 1);
    QCOMPARE(f.recorder.currentImage.size(), QSize(20, 20));

    // A closed editor is not asked.
    WindowCoordinator::findWindow("editor")->close();
    QVERIFY(!f.recorder.isEditorOpen());
    f.recorder.editorShouldClose = [&] {
        ++asked;
        return false;
    };
    // Read after the close, so that a question asked by closing the window itself is not counted.
    // The callback now refuses, so if it were consulted openEditor would return false.
    const int before = asked;
    QVERIFY(f.commands.openEditor(image(30, 30), false, std::nullopt, std::nullopt));
    QCOMPARE(asked, before);
}

void TestCaptureCommands::recordingCommands() {
    CommandsFixture f;
    // Stop Recording while nothing records: nothing at all.
    f.commands.stopRecordingFromShortcut();
    QCOMPARE(f.recorder.stops, 0);
    QVERIFY(f.notifier.notices.isEmpty());

    f.recorder.setRecording(true);
    // Both ways of stopping reach the recorder; the one from the shortcut also tells the user, in
    // a notice.
    f.commands.stopRecordingFromShortcut();
    QCOMPARE(f.recorder.stops, 1);
    QCOMPARE(f.notifier.notices, QStringList{"Recording Stopped | Processing video..."});
    // From the menu: no notice.
    f.commands.stopRecordingFromMenu();
    // The second stop gets through because the fake's recording flag is still set.
    QCOMPARE(f.recorder.stops, 2);
    QCOMPARE(f.notifier.notices.size(), 1);
    f.commands.togglePauseFromMenu();
    QCOMPARE(f.recorder.toggles, 1);

    // Start Recording goes through the notification, whatever the state.
    QSignalSpy opened(&f.events, &AppEvents::openRecorderWindow);
    f.commands.startRecordingFromShortcut();
    QCOMPARE(opened.size(), 1);
    f.commands.recordScreen();
    QVERIFY(WindowCoordinator::findWindow("recorder"));
}

#include "testing/TestMain.h"
// The moc file is included at the end because the Q_OBJECT class is defined in this .cpp, and its
// generated code needs to see that definition.
QUIBRA_TEST_MAIN(TestCaptureCommands)
#include "tst_capturecommands.moc"
