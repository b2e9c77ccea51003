// `quibra --action NAME` with no instance running: the process becomes the
// instance and carries the action out as soon as it has started, also on a
// desktop where no window is active (a fresh session, the desktop itself
// focused), where nothing can name the capture's source. Runs on an X
// display of its own (tst_launch_action_own_x11): on the session's display
// other tests' windows come and go and take the focus.
#include "testing/RunningProgram.h"
#include "testing/XcbDesk.h"

#include <QProcess>
#include <QTest>

class TestLaunchActionX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aLaunchWithAnActionStartsItAtOnce_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("started");
        QTest::newRow("area snip") << "area-snip" << QByteArray("area selection shown");
        QTest::newRow("full snip") << "full-snip" << QByteArray("recordScreenshot");
        QTest::newRow("scroll snip") << "scroll-snip" << QByteArray("scroll snip start");
    }
    void aLaunchWithAnActionStartsItAtOnce() {
        QFETCH(QString, action);
        QFETCH(QByteArray, started);
        if (qEnvironmentVariable("QUIBRA_TEST_OWN_DISPLAY") != qEnvironmentVariable("DISPLAY"))
            QSKIP("runs on an X display of its own");
        // With a tray: the program shows no window of its own at launch,
        // which would be the active one.
        QProcess trayer;
        trayer.start(QStringLiteral("trayer"),
                     {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
        QVERIFY2(trayer.waitForStarted(5000), "trayer is not installed (scripts/install-deps.sh installs it)");
        XcbDesk desk;
        QTRY_VERIFY_WITH_TIMEOUT(desk.trayPresent(), 10000);
        QCOMPARE(desk.activeWindow(), 0u);

        RunningProgram app({}, false, {{QStringLiteral("textRecognition"), false}}, {"--action", action});
        QVERIFY(app.waitForLog(started, 20000 * RunningProgram::slowdown()));
        // The display's first answer, "no window is active", let the
        // capture go on: it did not wait out the bound set for a display
        // that never answers (2 s, which the log line marks). Under a memory
        // checker that bound is not stretched with the rest: not checked.
        const QByteArray log = app.log();
        if (RunningProgram::slowdown() == 1)
            QVERIFY2(!log.contains("source: no reading of the active window yet"), log.constData());
        QVERIFY2(log.contains("source: unknown"), log.constData());

        if (action != QLatin1String("full-snip")) QProcess::execute(QStringLiteral("xdotool"), {"key", "Escape"});
        QVERIFY(app.quit());
        trayer.terminate();
        trayer.waitForFinished(5000);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUI_MAIN(TestLaunchActionX11)
#include "tst_launch_action_x11.moc"
