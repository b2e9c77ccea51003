#include "ShellFakes.h"
#include "app/PlaceholderWindowContents.h"
#include "app/WindowCoordinator.h"

#include <QApplication>
#include <QDir>
#include <QTest>

// Window identity on a real X server with a window manager: asking for an
// open window brings that same window to the front.
class TestWindowsX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void askingAgainFrontsTheOpenWindow();
};

void TestWindowsX11::askingAgainFrontsTheOpenWindow() {
    RecorderState recorder;
    FakePermissions permissions;
    PlaceholderWindowContents contents;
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

QTEST_MAIN(TestWindowsX11)
#include "tst_windows_x11.moc"
