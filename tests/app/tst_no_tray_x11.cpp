#include "testing/XcbDesk.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The real program, with private data and settings folders, on the test
// session's X server under its window manager, with no tray.
struct Quibra {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess process;
    explicit Quibra(const QByteArray &settings = {}) {
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QUIBRA_BACKENDS"), QStringLiteral("hotkeys=null"));
        QDir().mkpath(home.filePath(QStringLiteral("config/Quibra")));
        QFile file(home.filePath(QStringLiteral("config/Quibra/Quibra.conf")));
        if (file.open(QIODevice::WriteOnly)) file.write("[General]\n" + settings);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(QUIBRA_BINARY), QStringList());
    }
    ~Quibra() {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished(5000);
    }
    QByteArray log() const {
        QFile file(home.filePath(QStringLiteral("data/Quibra/Logs/quibra.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A later launch with these arguments; its exit code.
    int launchAgain(const QStringList &arguments) {
        QProcess again;
        again.setProcessEnvironment(env);
        again.start(QStringLiteral(QUIBRA_BINARY), arguments);
        QSignalSpy finished(&again, &QProcess::finished);
        if (!finished.wait(15000)) return -1;
        return again.exitStatus() == QProcess::NormalExit ? again.exitCode() : -2;
    }
    QJsonObject newestRecord() const {
        QFile file(home.filePath(QStringLiteral("data/Quibra/CaptureHistory/history.json")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QJsonArray records = QJsonDocument::fromJson(file.readAll()).array();
        return records.isEmpty() ? QJsonObject() : records.first().toObject();
    }
    int quit() {
        process.terminate();
        if (!process.waitForFinished(30000)) return -1;
        return process.exitCode();
    }
};

}  // namespace

// On a desktop without a tray (Xvfb and openbox alone, as stock GNOME): the
// application shows itself in its Capture Vault window at once, a second
// launch and `--action capture-vault` bring that window back from
// minimised, and a tray started later gets the icon. Captures are titled
// after the window they were taken of.
class TestNoTrayX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutATrayTheVaultWindowIsWhereQuibraLives();
    void aFullSnipIsTitledAfterItsSourceWindow_data();
    void aFullSnipIsTitledAfterItsSourceWindow();
};

void TestNoTrayX11::withoutATrayTheVaultWindowIsWhereQuibraLives() {
    XcbDesk desk;
    Quibra app;
    QTRY_VERIFY_WITH_TIMEOUT(app.log().contains("launch finished"), 20000);
    QVERIFY(app.log().contains("no tray host — Capture Vault window shown with the application menu"));
    QTRY_COMPARE_WITH_TIMEOUT(desk.name(desk.activeWindow()), QByteArray("Capture Vault"), 10000);
    const xcb_window_t vault = desk.activeWindow();
    // Nothing on standard output at start, nor libraries' debug lines.
    QCOMPARE(app.process.readAllStandardOutput(), QByteArray());
    QVERIFY(!app.process.readAllStandardError().contains("listing codecs"));

    QTest::qWait(300);  // the first paint, for the picture only
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    QGuiApplication::primaryScreen()->grabWindow(vault).save(
        QStringLiteral(QUIBRA_SCREENS_DIR "/no-tray-vault-x11.png"));

    for (const QStringList &arguments : {QStringList(), QStringList{"--action", "capture-vault"}}) {
        QVERIFY(desk.minimiseAndWait(vault));
        QCOMPARE(app.launchAgain(arguments), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!desk.isIconic(vault), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(desk.activeWindow(), vault, 10000);
    }

    QProcess trayer;
    trayer.start(QStringLiteral("trayer"),
                 {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
    QVERIFY2(trayer.waitForStarted(5000), "trayer is not installed (scripts/install-deps.sh installs it)");
    QTRY_VERIFY_WITH_TIMEOUT(app.log().contains("tray host appeared — icon shown"), 10000);
    // The tray quitting puts the window back.
    trayer.terminate();
    trayer.waitForFinished(5000);
    QTRY_VERIFY_WITH_TIMEOUT(app.log().count("no tray host — Capture Vault window shown") == 2, 10000);
    QCOMPARE(app.quit(), 0);
}

void TestNoTrayX11::aFullSnipIsTitledAfterItsSourceWindow_data() {
    QTest::addColumn<bool>("textRecognition");
    QTest::newRow("text recognition off") << false;
    QTest::newRow("text recognition on") << true;
}

void TestNoTrayX11::aFullSnipIsTitledAfterItsSourceWindow() {
    QFETCH(bool, textRecognition);
    // With a tray, so no window of ours is on the screen with text of its own.
    QProcess trayer;
    trayer.start(QStringLiteral("trayer"),
                 {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
    QVERIFY2(trayer.waitForStarted(5000), "trayer is not installed (scripts/install-deps.sh installs it)");
    XcbDesk desk;
    QTRY_VERIFY_WITH_TIMEOUT(desk.trayPresent(), 10000);
    desk.openTitledWindow(QRect(300, 200, 900, 600), "Harbor Ledger 4471", 0x2a6f4e);
    QTRY_COMPARE(desk.activeWindow(), desk.window);
    Quibra app(textRecognition ? "textRecognition=true\n" : "textRecognition=false\n");
    QTRY_VERIFY_WITH_TIMEOUT(app.log().contains("launch finished"), 20000);
    // The window in front is known to the program a moment after launch.
    QTRY_VERIFY_WITH_TIMEOUT(app.log().contains("active window followed"), 20000);
    QVERIFY(!app.log().contains("no tray host"));

    QCOMPARE(app.launchAgain({"--action", "full-snip"}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(app.log().contains("post-capture action"), 10000);
    // The index is written a moment later, off the main thread.
    QTRY_VERIFY_WITH_TIMEOUT(!app.newestRecord().isEmpty(), 10000);
    if (textRecognition) {
        // Recognition found nothing better in a picture without text.
        QTRY_VERIFY_WITH_TIMEOUT(app.newestRecord().contains(QStringLiteral("ocrText")), 30000);
    }
    const QJsonObject record = app.newestRecord();
    QCOMPARE(record.value(QStringLiteral("kind")).toString(), QStringLiteral("screenshot"));
    QCOMPARE(record.value(QStringLiteral("title")).toString(), QStringLiteral("Harbor Ledger 4471"));
    QCOMPARE(record.value(QStringLiteral("titleIsAuto")).toBool(), true);
    QCOMPARE(app.quit(), 0);
    trayer.terminate();
    trayer.waitForFinished(5000);
}

#include "testing/TestMain.h"
QUIBRA_TEST_GUI_MAIN(TestNoTrayX11)
#include "tst_no_tray_x11.moc"
