#include "platform/x11/XcbTestClient.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <X11/keysym.h>

// The real program on the test session's X server: a key stroke injected
// through XTEST reaches its Full Screen Snip command through the global
// shortcut, the hot-key service and the shell's routing.
class TestShortcutsX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void injectedFullSnipShortcutReachesTheCommand() {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(QUIBRA_BINARY), QStringList());
        auto logged = [&](const QByteArray &text) {
            QFile log(home.filePath(QStringLiteral("data/Quibra/Logs/quibra.log")));
            return log.open(QIODevice::ReadOnly) && log.readAll().contains(text);
        };
        // Logged after the shortcuts were registered.
        QTRY_VERIFY_WITH_TIMEOUT(logged("upload body sweep"), 15000);
        QVERIFY(!logged("global hotkey registration failed"));
        QVERIFY(!logged("full-display snip"));

        XcbTestClient keyboard;
        QVERIFY(keyboard.ok());
        keyboard.chord({XK_Control_L, XK_Super_L}, XK_c);
        QTRY_VERIFY_WITH_TIMEOUT(logged("full-display snip — not available in this build yet"), 5000);
        // The screen can be captured here: the gate let it through.
        QVERIFY(!logged("capture blocked"));

        app.terminate();
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestShortcutsX11)
#include "tst_shortcuts_x11.moc"
