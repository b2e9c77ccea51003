/*
 * Checks how the application's windows are opened, found again, closed and counted, and the
 * arithmetic that sizes and places them. The geometry tests are table-driven: a _data slot fills
 * rows, and the slot of the same name fetches them and calls a free function. The window tests
 * build a WindowCoordinator over a RecorderState, fake permissions and window contents, ask it for
 * windows, then look those up by string identifier and close, hide or click them. The coordinator
 * and the test share the RecorderState, whose open flags and close hooks are read back after each
 * step.
 */
#include "ShellFakes.h"
#include "app/CaptureVaultWindow.h"
#include "app/CaptureWindowContents.h"
#include "testing/StubWindowContents.h"
#include "app/ShellGeometry.h"
#include "app/ShellWindow.h"
#include "app/WindowCoordinator.h"
#include "core/AppEvents.h"
#include "core/SettingsModel.h"
#include "testing/LogCapture.h"
#include "windows/preferences/SettingsView.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// Qt Test runs these slots in declaration order. A slot ending in _data fills the table for its
// namesake, and cleanup() runs after each test, once per row for the table-driven ones.
class TestWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void editorFit_data();
    void editorFit();
    void recorderPanelFrame_data();
    void recorderPanelFrame();
    void contentFittedWithFrame_data();
    void contentFittedWithFrame();
    void headerZoom_data();
    void headerZoom();
    void windowsAreFoundAgainByIdentifier();
    void dockBookkeeping();
    void editorCloseHook();
    void trimCloseHook();
    void appCloseSkipsTrimHook();
    void onboardingKeptAfterClose();
    void settingsWindowShowsNamedTab();
    void settingsWindowHostsThePreferences();
    void recorderNeedsScreenRecording();
    void reopen();
    void lookAtWindows();
};

// Declaration order matters: the coordinator is constructed from references to the three members
// above it, so it has to be last. That also makes it the first to be destroyed, while the others
// still exist.
struct WindowsFixture {
    RecorderState recorder;
    FakePermissions permissions;
    StubWindowContents contents;
    WindowCoordinator windows{recorder, permissions, contents};
};

void TestWindows::cleanup() {
    // The fixtures are locals and already gone here, but their windows may not be. findWindow() is
    // static and takes just an identifier, so a leftover window could be found by the next test or
    // spoil its window count.
    for (QWidget *w : QApplication::topLevelWidgets()) delete w;
}

void TestWindows::editorFit_data() {
    QTest::addColumn<QSizeF>("image");
    QTest::addColumn<QRect>("visible");
    QTest::addColumn<QSize>("content");
    QTest::addColumn<double>("scale");
    // Height decides the scale here: 0.92 * 875 = 805, less 256 leaves 549 for the image, and 549
    // / 3000 = 0.183. The content is still 865 high, the same as for the small image below, which
    // is not enlarged beyond 1.0.
    QTest::newRow("large image") << QSizeF(4000, 3000) << QRect(0, 25, 1440, 875) << QSize(1168, 865) << 0.183;
    QTest::newRow("small image") << QSizeF(400, 300) << QRect(0, 25, 1440, 875) << QSize(1168, 865) << 1.0;
    // On a tall screen the height follows the screen: 0.92 * 1440 = 1324.8, rounded to 1325. The
    // expected scale is left as a formula, (1324.8 - 256) / 6000, about 0.178.
    QTest::newRow("tall image") << QSizeF(800, 6000) << QRect(0, 0, 2560, 1440) << QSize(1168, 1325)
                                << (0.92 * 1440 - 256) / 6000;
    // The minimum size never exceeds a small screen's available area.
    QTest::newRow("1366x768 laptop") << QSizeF(400, 300) << QRect(0, 0, 1366, 740) << QSize(1168, 740) << 1.0;
}

void TestWindows::editorFit() {
    QFETCH(QSizeF, image);
    QFETCH(QRect, visible);
    QFETCH(QSize, content);
    QFETCH(double, scale);
    const EditorWindowFit fit = fitEditorWindow(image, visible);
    QCOMPARE(fit.contentSize, content);
    QVERIFY(qAbs(fit.scale - scale) < 0.001);
}

void TestWindows::contentFittedWithFrame_data() {
    QTest::addColumn<QRect>("content");
    QTest::addColumn<QRect>("expected");
    // A 960×540 area with a frame of a 24-unit title bar and 1-unit borders.
    QTest::newRow("fits already") << QRect(100, 100, 400, 300) << QRect(100, 100, 400, 300);
    // Both sides of the frame are taken off: 960 - 1 - 1 = 958 wide and 540 - 24 - 1 = 515 high,
    // starting just inside the left border and the title bar.
    QTest::newRow("as large as the area") << QRect(0, 0, 960, 540) << QRect(1, 24, 958, 515);
    QTest::newRow("title bar above the top") << QRect(200, 5, 300, 300) << QRect(200, 24, 300, 300);
    // The size is kept and the position moves back: x = 960 - 1 - 300 = 659 and y = 540 - 1 - 200
    // = 339, which leaves one unit for the right and bottom borders.
    QTest::newRow("past the right and bottom") << QRect(800, 400, 300, 200) << QRect(659, 339, 300, 200);
}

void TestWindows::contentFittedWithFrame() {
    QFETCH(QRect, content);
    QFETCH(QRect, expected);
    // The leading :: is needed because this method has the same name as the free function and
    // would hide it.
    QCOMPARE(::contentFittedWithFrame(content, QMargins(1, 24, 1, 1), QRect(0, 0, 960, 540)), expected);
    // A null area, as when no screen is known, has to leave the content rectangle untouched rather
    // than shrink it to nothing.
    QCOMPARE(::contentFittedWithFrame(content, QMargins(1, 24, 1, 1), QRect()), content);
}

void TestWindows::recorderPanelFrame_data() {
    QTest::addColumn<std::optional<QRect>>("anchor");
    QTest::addColumn<QSize>("fitting");
    QTest::addColumn<QRect>("expected");
    // The panel is centred under the icon: 1000 + 11 = 1011, less half of 340. Its top is the
    // icon's bottom edge, 26, plus a gap of 6. The rectangle is wrapped in std::optional because a
    // value streamed into a row must have exactly the column's type.
    QTest::newRow("below tray icon") << std::optional<QRect>(QRect(1000, 4, 22, 22)) << QSize(340, 400)
                                     << QRect(1011 - 170, 32, 340, 400);
    // Centring would give x = 1911 - 170 = 1741 and run past the screen's right edge at 1920, so x
    // is held at 8 from that edge.
    QTest::newRow("icon near right edge")
        << std::optional<QRect>(QRect(1900, 4, 22, 22)) << QSize(340, 400) << QRect(1920 - 340 - 8, 32, 340, 400);
    // Without an icon the panel goes to the top right, 12 from the side and 6 below the available
    // area's top at 30. The fitting size 0 by 100 is raised to 340 by 260.
    QTest::newRow("no anchor") << std::optional<QRect>() << QSize(0, 100) << QRect(1920 - 340 - 12, 36, 340, 260);
    // Below the icon the panel would start at 1055 + 22 + 6 = 1083, past the area's end at 1080,
    // so it is placed 6 above the icon instead.
    QTest::newRow("bottom panel opens above")
        << std::optional<QRect>(QRect(1000, 1055, 22, 22)) << QSize(340, 400) << QRect(841, 1055 - 6 - 400, 340, 400);
    // The height is cut to 1050 - 20 = 1030, so the panel ends at 36 + 1030 = 1066, still inside
    // the area.
    QTest::newRow("taller than screen") << std::optional<QRect>() << QSize(340, 5000)
                                        << QRect(1920 - 340 - 12, 36, 340, 1030);
}

void TestWindows::recorderPanelFrame() {
    QFETCH(std::optional<QRect>, anchor);
    QFETCH(QSize, fitting);
    QFETCH(QRect, expected);
    QCOMPARE(::recorderPanelFrame(anchor, QRect(0, 30, 1920, 1050), fitting), expected);
}

void TestWindows::headerZoom_data() {
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<bool>("zooms");
    QTest::newRow("in header") << QPointF(100, 50) << false << true;
    // The test passes a width of 1120, so the zooming part of the header ends at 820 and x = 900
    // lies outside it.
    QTest::newRow("beyond width - 300") << QPointF(900, 50) << false << false;
    QTest::newRow("left of 82") << QPointF(60, 50) << false << false;
    QTest::newRow("below header") << QPointF(100, 106) << false << false;
    QTest::newRow("full screen") << QPointF(100, 50) << true << false;
}

void TestWindows::headerZoom() {
    QFETCH(QPointF, pos);
    QFETCH(bool, fullScreen);
    QFETCH(bool, zooms);
    QCOMPARE(isHeaderZoomDoubleClick(pos, QSize(1120, 700), fullScreen), zooms);
}

void TestWindows::windowsAreFoundAgainByIdentifier() {
    WindowsFixture f;
    // The trim window opens only while a recording is pending, so this has to be set before
    // showTrimWindow().
    f.recorder.setPendingRecording(PendingRecording{QStringLiteral("/tmp/x.mp4"), QStringLiteral("1080p"), 30, 12});
    f.windows.showCaptureHistoryWindow();
    f.windows.showEditorWindow(QImage());
    f.windows.showTrimWindow();
    f.windows.showRecorderWindow();
    f.windows.showOnboardingWindow();
    f.windows.showAboutWindow();
    f.windows.showSettingsWindow(QString());
    const QStringList ids = {"history", "editor", "trim", "recorder", "onboarding", "about", "settings"};
    QHash<QString, ShellWindow *> first;
    for (const QString &id : ids) {
        ShellWindow *window = WindowCoordinator::findWindow(id);
        QVERIFY2(window && window->isVisible(), qPrintable(id));
        first.insert(id, window);
    }
    QVERIFY(qobject_cast<CaptureVaultWindow *>(first.value("history")));
    QCOMPARE(first.value("editor")->windowTitle(), QStringLiteral("Quibra Editor"));
    QCOMPARE(first.value("settings")->windowTitle(), QStringLiteral("Preferences"));

    // Asking again fronts the same window instead of opening a second one.
    f.windows.showCaptureHistoryWindow();
    f.windows.showEditorWindow(QImage());
    f.windows.showTrimWindow();
    f.windows.showRecorderWindow();
    f.windows.showOnboardingWindow();
    f.windows.showAboutWindow();
    f.windows.showSettingsWindow(QStringLiteral("account"));
    int shellWindows = 0;
    // Counting the top-level widgets catches a duplicate window that findWindow() would not
    // reveal, since it returns a single one.
    for (QWidget *w : QApplication::topLevelWidgets()) shellWindows += qobject_cast<ShellWindow *>(w) ? 1 : 0;
    QCOMPARE(shellWindows, ids.size());
    for (const QString &id : ids) QCOMPARE(WindowCoordinator::findWindow(id), first.value(id));
    QVERIFY(f.recorder.isRecorderOpen());
    // The recorder panel has no title bar; its own button closes it.
    QTest::mouseClick(first.value("recorder")->findChild<QPushButton *>(), Qt::LeftButton);
    QVERIFY(!f.recorder.isRecorderOpen());
    f.windows.showRecorderWindow();

    // A closed window is released and the next request builds a new one.
    QPointer<ShellWindow> about = first.value("about");
    about->close();
    // The lookup must forget the window as soon as it is closed, although the object itself goes
    // later: the QPointer becomes null once QTRY_VERIFY has let events run.
    QVERIFY(!WindowCoordinator::findWindow("about"));
    QTRY_VERIFY(!about);
    f.windows.showAboutWindow();
    QVERIFY(WindowCoordinator::findWindow("about"));
}

void TestWindows::dockBookkeeping() {
    WindowsFixture f;
    QVERIFY(!f.windows.isRegularPolicy());
    f.windows.showOnboardingWindow();
    f.windows.showRecorderWindow();
    // Onboarding and the recorder panel are not counted as dock windows, so opening them leaves
    // the policy unchanged.
    QVERIFY(f.windows.dockWindowIDs().isEmpty());
    QVERIFY(!f.windows.isRegularPolicy());

    f.windows.showEditorWindow(QImage());
    f.windows.showCaptureHistoryWindow();
    f.windows.showCaptureHistoryWindow();
    // History was requested twice but is held once in the set, so a single close is enough to
    // remove it. The extra parentheses keep the comma in the braces from splitting the macro's
    // arguments.
    QCOMPARE(f.windows.dockWindowIDs(), (QSet<QString>{"editor", "history"}));
    QVERIFY(f.windows.isRegularPolicy());

    WindowCoordinator::findWindow("editor")->close();
    QCOMPARE(f.windows.dockWindowIDs(), QSet<QString>{"history"});
    QVERIFY(f.windows.isRegularPolicy());
    WindowCoordinator::findWindow("history")->close();
    QVERIFY(f.windows.dockWindowIDs().isEmpty());
    QVERIFY(!f.windows.isRegularPolicy());
}

void TestWindows::editorCloseHook() {
    WindowsFixture f;
    f.recorder.setEditorOpen(true);
    bool allow = false;
    int asked = 0;
    // The hook captures the locals by reference, so changing allow later changes its answer
    // without installing it again.
    f.recorder.editorShouldClose = [&] {
        ++asked;
        return allow;
    };
    f.windows.showEditorWindow(QImage());
    ShellWindow *editor = WindowCoordinator::findWindow("editor");
    // A refusal has to leave everything as it was: the window visible, the editor flag set and the
    // dock entry in place.
    QVERIFY(!editor->close());
    QCOMPARE(asked, 1);
    QVERIFY(editor->isVisible());
    QVERIFY(f.recorder.isEditorOpen());
    QVERIFY(f.windows.dockWindowIDs().contains("editor"));

    allow = true;
    QVERIFY(editor->close());
    QVERIFY(!f.recorder.isEditorOpen());
    // An accepted close also clears the hook, so it cannot be called for a later editor session.
    QVERIFY(!f.recorder.editorShouldClose);
    QVERIFY(!f.windows.dockWindowIDs().contains("editor"));
}

void TestWindows::trimCloseHook() {
    WindowsFixture f;
    f.windows.showTrimWindow();
    QVERIFY2(!WindowCoordinator::findWindow("trim"), "no trim window without a pending take");

    f.recorder.setPendingRecording(PendingRecording{QStringLiteral("/tmp/x.mp4"), QStringLiteral("1080p"), 30, 12});
    f.recorder.setTrimOpen(true);
    bool allow = false;
    f.recorder.trimShouldClose = [&] { return allow; };
    f.windows.showTrimWindow();
    QVERIFY(!f.windows.trimWindow()->close());
    QVERIFY(f.recorder.pendingRecording());

    // The user closes it while the take is pending: the whole take is kept.
    allow = true;
    // The window is looked up afresh instead of through a saved pointer, and one that has already
    // gone counts as closed. The checks below then require the pending recording, the open flag,
    // the hook and the dock entry to be cleared.
    QVERIFY(f.windows.trimWindow() == nullptr || f.windows.trimWindow()->close());
    QVERIFY(!f.windows.trimWindow());
    QVERIFY(!f.recorder.pendingRecording());
    QVERIFY(!f.recorder.isTrimOpen());
    QVERIFY(!f.recorder.trimShouldClose);
    QVERIFY(!f.windows.dockWindowIDs().contains("trim"));
}

void TestWindows::appCloseSkipsTrimHook() {
    WindowsFixture f;
    f.recorder.setPendingRecording(PendingRecording{QStringLiteral("/tmp/x.mp4"), QString(), 30, 12});
    int asked = 0;
    // This hook refuses and counts, so consulting it by mistake would show in the counter.
    f.recorder.trimShouldClose = [&] {
        ++asked;
        return false;
    };
    f.windows.showTrimWindow();
    // The take was committed; the trim session ended and the app closes the
    // window itself, which must not ask the trim editor (it would refuse).
    f.recorder.setPendingRecording(std::nullopt);
    f.windows.closeTrimWindow();
    QCOMPARE(asked, 0);
    QVERIFY(!f.windows.trimWindow());
    QVERIFY(!f.windows.dockWindowIDs().contains("trim"));
}

void TestWindows::onboardingKeptAfterClose() {
    WindowsFixture f;
    f.windows.showOnboardingWindow();
    ShellWindow *onboarding = f.windows.onboardingWindow();
    onboarding->resize(530, 570);
    // Unlike the About window, onboarding is only hidden by a close. The second request must
    // return the same object, with the size given to it here.
    onboarding->close();
    QVERIFY(!onboarding->isVisible());
    f.windows.showOnboardingWindow();
    QCOMPARE(f.windows.onboardingWindow(), onboarding);
    QVERIFY(onboarding->isVisible());
    QCOMPARE(onboarding->size(), QSize(530, 570));
}

void TestWindows::settingsWindowShowsNamedTab() {
    WindowsFixture f;
    f.windows.showSettingsWindow(QStringLiteral("account"));
    ShellWindow *window = WindowCoordinator::findWindow("settings");
    // The content is the first item of the window's layout. The pointer is kept across the second
    // request, so the last check also shows that the tab changes in the existing widget.
    QWidget *content = window->layout()->itemAt(0)->widget();
    QCOMPARE(content->property("selectedTab").toString(), QStringLiteral("account"));
    f.windows.showSettingsWindow(QStringLiteral("capture"));
    QCOMPARE(content->property("selectedTab").toString(), QStringLiteral("capture"));
}

// The application's contents put the preferences in the settings window,
// which takes the view's fixed size.
void TestWindows::settingsWindowHostsThePreferences() {
    QTemporaryDir dir;
    // The settings file and the autostart folder both sit in the temporary directory, which keeps
    // the test away from the user's own configuration. The directory is declared first so that it
    // outlives the model using it.
    SettingsModel settings(dir.filePath("q.conf"), nullptr, dir.filePath("autostart"));
    AppEvents events;
    FakeQuickAccess quickAccess;
    CaptureWindowContents contents(quickAccess, settings, events);
    contents.setPreferencesServices(PreferencesServices(settings, events));
    RecorderState recorder;
    FakePermissions permissions;
    WindowCoordinator windows(recorder, permissions, contents);
    windows.showSettingsWindow(QStringLiteral("recording"));
    ShellWindow *window = WindowCoordinator::findWindow("settings");
    QVERIFY(window && window->isVisible());
    auto *view = qobject_cast<SettingsView *>(window->layout()->itemAt(0)->widget());
    QVERIFY(view);
    QCOMPARE(view->selectedTab(), SettingsTab::recording);
    QCOMPARE(view->size(), QSize(SettingsView::kWidth, SettingsView::kHeight));
    // The outer size is written as plain numbers, apart from the view's constants, so a margin
    // added around the view would be noticed. It must also stay the same when the tab changes.
    QCOMPARE(window->size(), QSize(760, 600));
    windows.showSettingsWindow(QStringLiteral("account"));
    QCOMPARE(view->selectedTab(), SettingsTab::account);
    QCOMPARE(window->size(), QSize(760, 600));
}

void TestWindows::recorderNeedsScreenRecording() {
    // Log capture starts before the coordinator exists, so the message checked at the end cannot
    // be missed.
    LogCapture log;
    WindowsFixture f;
    f.permissions.granted = false;
    f.windows.showRecorderWindow();
    QVERIFY(!WindowCoordinator::findWindow("recorder"));
    QVERIFY(WindowCoordinator::findWindow("onboarding"));
    // The blocked request refreshes the permission state exactly once and opens onboarding in
    // place of the recorder.
    QCOMPARE(f.permissions.refreshes, 1);
    QVERIFY(log.contains(QStringLiteral("capture blocked — Screen Recording not granted")));
}

void TestWindows::reopen() {
    WindowsFixture f;
    // Tray-only: a second launch does nothing.
    QVERIFY(!f.windows.handleReopen());
    QVERIFY(!WindowCoordinator::findWindow("history"));

    f.windows.showAboutWindow();
    ShellWindow *about = WindowCoordinator::findWindow("about");
    // hide() is used because close() would release the window, and the test needs it to exist
    // without being visible.
    about->hide();
    // The only taskbar window is hidden: the Capture Vault opens.
    QVERIFY(f.windows.handleReopen());
    QVERIFY(WindowCoordinator::findWindow("history"));
    WindowCoordinator::findWindow("history")->hide();
    about->show();
    // With About visible again the call still returns true, but the hidden history window must
    // stay hidden.
    QVERIFY(f.windows.handleReopen());
    QVERIFY(about->isVisible());
    QVERIFY(!WindowCoordinator::findWindow("history")->isVisible());
}

void TestWindows::lookAtWindows() {
    WindowsFixture f;
    // The folder is created first because saving an image does not create missing directories. No
    // pixels are compared: the test fails only if a window is missing or its picture cannot be
    // written.
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    f.windows.showSettingsWindow(QStringLiteral("recording"));
    f.windows.showCaptureHistoryWindow();
    f.windows.showOnboardingWindow();
    f.windows.showRecorderWindow();
    for (const QString &id : {QStringLiteral("settings"), QStringLiteral("history"), QStringLiteral("onboarding"),
                              QStringLiteral("recorder")}) {
        QVERIFY(WindowCoordinator::findWindow(id)->grab().save(
            QStringLiteral(QUIBRA_SCREENS_DIR "/window-%1.png").arg(id)));
    }
}

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestWindows)
#include "tst_windows.moc"
