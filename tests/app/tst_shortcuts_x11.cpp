#include "platform/x11/XcbTestClient.h"
#include "testing/XcbClipboardReader.h"
#include "testing/XcbSolidWindow.h"

#include <QDir>
#include <QImage>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <X11/keysym.h>

// The real program on the test session's X server: key strokes injected
// through XTEST reach its Full Screen Snip and Select Area Snip commands
// through the global shortcuts, the hot-key service and the shell's routing;
// the captures land in the vault, on the clipboard and on the card.
class TestShortcutsX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void injectedFullSnipShortcutReachesTheCommand() {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Captures are copied to the clipboard as well.
        QDir().mkpath(home.filePath(QStringLiteral("config/Quibra")));
        QFile settings(home.filePath(QStringLiteral("config/Quibra/Quibra.conf")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\nautoCopyScreenshots=true\n");
        settings.close();
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(QUIBRA_BINARY), QStringList());
        auto logged = [&](const QByteArray &text) {
            QFile log(home.filePath(QStringLiteral("data/Quibra/Logs/quibra.log")));
            return log.open(QIODevice::ReadOnly) && log.readAll().contains(text);
        };
        // Logged at the end of start-up, after the shortcuts were registered.
        QTRY_VERIFY_WITH_TIMEOUT(logged("launch finished"), 30000);
        QVERIFY(!logged("global hotkey registration failed"));
        QVERIFY(!logged("full-display snip"));

        XcbTestClient keyboard;
        QVERIFY(keyboard.ok());
        XcbSolidWindow marker(QRect(300, 200, 120, 80), 0x2288dd);
        keyboard.chord({XK_Control_L, XK_Super_L}, XK_c);
        QTRY_VERIFY_WITH_TIMEOUT(logged("recordScreenshot 1920×1080pt"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(logged("post-capture action: Show Quick Actions"), 30000);
        // The screen can be captured here: the gate let it through.
        QVERIFY(!logged("capture blocked"));

        // Select Area Snip: a click on the marker window takes exactly it,
        // and another program pastes it from the clipboard.
        keyboard.chord({XK_Control_L, XK_Super_L}, XK_x);
        QTRY_VERIFY_WITH_TIMEOUT(logged("area selection shown"), 30000);
        marker.warpPointer(350, 240);
        xcb_test_fake_input(keyboard.connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(keyboard.connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        keyboard.sync();
        QTRY_VERIFY_WITH_TIMEOUT(logged("recordScreenshot 120×80pt"), 30000);
        const QStringList media =
            QDir(home.filePath(QStringLiteral("data/Quibra/CaptureHistory/Media"))).entryList(QDir::Files);
        QCOMPARE(media.size(), 2);
        XcbClipboardReader clipboard;
        QImage image;
        QTRY_VERIFY_WITH_TIMEOUT(
            (image = QImage::fromData(clipboard.read("image/png", 1000).value_or(QByteArray()), "PNG")).size() ==
                QSize(120, 80),
            30000);
        QCOMPARE(image.pixel(60, 40) & 0xffffff, 0x2288ddu);

        app.terminate();
        const bool ended = app.waitForFinished(30000);
        if (!ended) {
            QFile log(home.filePath(QStringLiteral("data/Quibra/Logs/quibra.log")));
            if (log.open(QIODevice::ReadOnly)) qWarning().noquote() << log.readAll().right(4000);
        }
        QVERIFY(ended);
        QCOMPARE(app.exitCode(), 0);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestShortcutsX11)
#include "tst_shortcuts_x11.moc"
