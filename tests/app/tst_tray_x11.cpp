#include "ShellFakes.h"
#include "app/TrayStatusItem.h"
#include "platform/x11/DesktopTrayHostWatcher.h"
#include "recording/session/RecorderState.h"
#include "testing/XcbDesk.h"

#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

// The tray icon on a real X server with a real XEmbed tray (trayer), which
// starts only after the application: the icon must show once the tray
// appears, a left click on it opens the menu, and the tray quitting is
// noticed.
class TestTrayX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aTrayStartedLaterShowsTheIconAndALeftClickOpensTheMenu();
};

void TestTrayX11::aTrayStartedLaterShowsTheIconAndALeftClickOpensTheMenu() {
    QTemporaryDir dir;
    SettingsModel settings{dir.filePath("q.conf"), nullptr, dir.filePath("autostart")};
    RecorderState recorder;
    FakeUploads uploads;
    FakePermissions permissions;
    DesktopTrayHostWatcher watcher;
    TrayStatusItem item{{settings, recorder, uploads, permissions, &watcher}};
    QList<bool> changes;
    item.onTrayAvailabilityChanged = [&](bool available) { changes << available; };

    QVERIFY(!watcher.hostPresent());
    item.createStatusItem();
    item.rebuildStatusMenu();
    QVERIFY(!item.isTrayAvailable());
    QVERIFY(!item.anchorRect());

    QProcess trayer;
    trayer.start(QStringLiteral("trayer"),
                 {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
    QVERIFY2(trayer.waitForStarted(5000), "trayer is not installed (scripts/install-deps.sh installs it)");
    QTRY_VERIFY_WITH_TIMEOUT(item.isTrayAvailable(), 10000);
    QCOMPARE(changes, QList<bool>{true});
    QVERIFY(watcher.xembedTrayPresent());
    // Embedded: the tray gives the icon its place at the top right.
    QTRY_VERIFY_WITH_TIMEOUT(item.anchorRect() && item.anchorRect()->left() > 1000 && item.anchorRect()->top() < 40,
                             10000);
    const QRect icon = *item.anchorRect();

    XcbDesk desk;
    QVERIFY(!item.menu()->isVisible());
    desk.click(icon.center(), 1);
    QTRY_VERIFY(item.menu()->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(item.menu()));
    // Below the icon, and it stays open after the button comes up.
    QVERIFY(item.menu()->geometry().top() >= icon.bottom());
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    QGuiApplication::primaryScreen()
        ->grabWindow(0, 1920 - 700, 0, 700, 600)
        .save(QStringLiteral(QUIBRA_SCREENS_DIR "/tray-left-click-menu-x11.png"));
    item.menu()->hide();

    trayer.terminate();
    QVERIFY(trayer.waitForFinished(5000));
    QTRY_VERIFY_WITH_TIMEOUT(!item.isTrayAvailable(), 10000);
    QCOMPARE(changes, (QList<bool>{true, false}));
}

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestTrayX11)
#include "tst_tray_x11.moc"
