#include "ShellFakes.h"
#include "testing/X11TestSession.h"
#include "testing/StubWindowContents.h"
#include "app/WindowCoordinator.h"

#include "testing/XcbDesk.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <functional>

// Window identity on a real X server with a window manager: asking for an
// open window brings that same window to the front.
class TestWindowsX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { X11TestSession::installWindowSystem(); }

    void askingAgainFrontsTheOpenWindow();
    void aMinimisedWindowComesBack_data();
    void aMinimisedWindowComesBack();
};

void TestWindowsX11::askingAgainFrontsTheOpenWindow() {
    RecorderState recorder;
    FakePermissions permissions;
    StubWindowContents contents;
    WindowCoordinator windows(recorder, permissions, contents);

    windows.showAboutWindow();
    ShellWindow *about = WindowCoordinator::findWindow("about");
    QVERIFY(QTest::qWaitForWindowActive(about));
    windows.showCaptureHistoryWindow();
    ShellWindow *vault = WindowCoordinator::findWindow("history");
    QVERIFY(QTest::qWaitForWindowActive(vault));

    windows.showAboutWindow();
    QCOMPARE(WindowCoordinator::findWindow("about"), about);
    QTRY_COMPARE(QApplication::activeWindow(), about);
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    about->grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/window-about-x11.png"));
}

using Show = std::function<void(WindowCoordinator &)>;
Q_DECLARE_METATYPE(Show)

void TestWindowsX11::aMinimisedWindowComesBack_data() {
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<Show>("show");
    QTest::newRow("Capture Vault") << "history" << Show([](WindowCoordinator &w) { w.showCaptureHistoryWindow(); });
    QTest::newRow("About") << "about" << Show([](WindowCoordinator &w) { w.showAboutWindow(); });
    QTest::newRow("Preferences") << "settings" << Show([](WindowCoordinator &w) { w.showSettingsWindow({}); });
    QTest::newRow("onboarding") << "onboarding" << Show([](WindowCoordinator &w) { w.showOnboardingWindow(); });
    QTest::newRow("editor") << "editor" << Show([](WindowCoordinator &w) { w.showEditorWindow(QImage()); });
}

// The user minimised the window, then asks for it again (the tray menu, a
// second launch, `quibra --action capture-vault`): the window manager shows
// it again and it has the focus, with another program's window in front.
void TestWindowsX11::aMinimisedWindowComesBack() {
    QFETCH(QString, identifier);
    QFETCH(Show, show);
    RecorderState recorder;
    FakePermissions permissions;
    StubWindowContents contents;
    WindowCoordinator windows(recorder, permissions, contents);
    XcbDesk desk;
    QVERIFY(desk.connection && !xcb_connection_has_error(desk.connection));

    show(windows);
    ShellWindow *window = WindowCoordinator::findWindow(identifier);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    const xcb_window_t id = xcb_window_t(window->winId());
    QTRY_COMPARE(desk.activeWindow(), id);

    QVERIFY(desk.minimiseAndWait(id));
    QTRY_VERIFY(window->isMinimized());
    // Another program's window takes the focus meanwhile.
    desk.openTitledWindow(QRect(200, 200, 400, 300), "Another Program", 0x336699);
    QTRY_COMPARE(desk.activeWindow(), desk.window);

    show(windows);
    QCOMPARE(WindowCoordinator::findWindow(identifier), window);
    QTRY_VERIFY(!desk.isIconic(id));
    QTRY_COMPARE(desk.activeWindow(), id);
    QTRY_VERIFY(window->isActiveWindow());
    QVERIFY(!window->isMinimized());
    window->closeFromApp();
}

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestWindowsX11)
#include "tst_windows_x11.moc"
