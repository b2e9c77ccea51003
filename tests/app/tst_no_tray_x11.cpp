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

// Text recognition of a whole screen has taken over 35 s on two busy cores.
constexpr int kRecognitionMs = 90000;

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

// A tray host along the top edge, as the tests' desktops with a tray have.
bool startTray(QProcess &trayer) {
    trayer.start(QStringLiteral("trayer"),
                 {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
    return trayer.waitForStarted(5000);
}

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
    void aFullSnipLeavesTheVaultWindowOut();
    void anAreaSnipWhereTheVaultWasIsTitledAfterTheWindowBelow();
    void aFullSnipWithACardOnScreenIsNotNamedByIt();
    void everyAreaSnipRequestShowsTheSelection();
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
    QVERIFY2(startTray(trayer), "trayer is not installed (scripts/install-deps.sh installs it)");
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
    QVERIFY2(startTray(trayer), "trayer is not installed (scripts/install-deps.sh installs it)");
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
        QTRY_VERIFY_WITH_TIMEOUT(app.newestRecord().contains(QStringLiteral("ocrText")), kRecognitionMs);
    }
    const QJsonObject record = app.newestRecord();
    QCOMPARE(record.value(QStringLiteral("kind")).toString(), QStringLiteral("screenshot"));
    QCOMPARE(record.value(QStringLiteral("title")).toString(), QStringLiteral("Harbor Ledger 4471"));
    QCOMPARE(record.value(QStringLiteral("titleIsAuto")).toBool(), true);
    QCOMPARE(app.quit(), 0);
    trayer.terminate();
    trayer.waitForFinished(5000);
}

// Without a tray the vault window is on screen whenever a capture starts:
// the picture is the plain desktop alone, and the window comes back mapped,
// where it was, with the focus.
void TestNoTrayX11::aFullSnipLeavesTheVaultWindowOut() {
    constexpr uint32_t desktop = 0x3366cc;
    XcbDesk desk;
    desk.fillDesktop(desktop);
    Quibra app("textRecognition=false\n");
    QTRY_VERIFY_WITH_TIMEOUT(app.log().contains("launch finished"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(desk.name(desk.activeWindow()), QByteArray("Capture Vault"), 10000);
    const xcb_window_t vault = desk.activeWindow();
    const QPoint place = desk.position(vault);

    QCOMPARE(app.launchAgain({"--action", "full-snip"}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!app.newestRecord().isEmpty(), 10000);
    const QImage picture(app.newestRecord().value(QStringLiteral("filePath")).toString());
    QCOMPARE(picture.size(), QSize(1920, 1080));
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    int others = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) others += (line[x] & 0xffffff) != desktop;
    }
    QCOMPARE(others, 0);
    QVERIFY(app.log().contains("own windows stepped aside — 1 window"));

    QTRY_VERIFY_WITH_TIMEOUT(desk.isViewable(vault), 5000);
    QCOMPARE(desk.wmState(vault), std::optional<uint32_t>(1u));
    // Placed by the window manager, which may still be framing it.
    QTRY_COMPARE_WITH_TIMEOUT(desk.position(vault), place, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(desk.activeWindow(), vault, 5000);
    QCOMPARE(app.quit(), 0);
}

// An area snip of where the vault window was, with text recognition on:
// recognition reads the window below (no text here), not our window's
// texts, so the snip keeps its source window's title.
void TestNoTrayX11::anAreaSnipWhereTheVaultWasIsTitledAfterTheWindowBelow() {
    XcbDesk desk;
    desk.fillDesktop(0x3366cc);
    desk.openTitledWindow(QRect(100, 80, 1720, 920), "Harbor Ledger 4471", 0x2a6f4e);
    QTRY_COMPARE(desk.activeWindow(), desk.window);
    Quibra app("textRecognition=true\n");
    QTRY_VERIFY_WITH_TIMEOUT(app.log().contains("launch finished"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(desk.name(desk.activeWindow()), QByteArray("Capture Vault"), 10000);
    const xcb_window_t vault = desk.activeWindow();
    const QRect area = QRect(desk.position(vault), QSize(500, 300)).intersected(QRect(100, 80, 1720, 920));
    QVERIFY(area.width() > 200 && area.height() > 150);
    // The user works in the other window, then comes back to the vault: the
    // other window is the last one of another application (the vault may
    // have been in front before the application followed the focus). The
    // click counts once the application follows the focus: on a busy
    // machine its display connection opens after the vault is in front.
    QTRY_VERIFY_WITH_TIMEOUT(app.log().contains("active window followed"), 10000);
    // On a busy machine a click can land before the window manager is ready
    // for it; it is given again until the other window is in front.
    QVERIFY(QTest::qWaitFor(
        [&] {
            desk.click(QPoint(1800, 900));
            return QTest::qWaitFor([&] { return desk.activeWindow() == desk.window; }, 1000);
        },
        20000));
    // The application reads the active window when told it changed; told
    // twice before it reads (under load), it would read the vault both times
    // and never see the other window. It says when it has seen one.
    QTRY_VERIFY_WITH_TIMEOUT(app.log().contains("source: another application's window followed"), 10000);
    QCOMPARE(app.launchAgain({"--action", "capture-vault"}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(desk.activeWindow(), vault, 10000);

    QCOMPARE(app.launchAgain({"--action", "area-snip"}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(app.log().contains("area selection shown"), 10000);
    desk.drag(area.topLeft() + QPoint(10, 10), area.bottomRight() - QPoint(10, 10));
    QTRY_VERIFY_WITH_TIMEOUT(app.newestRecord().contains(QStringLiteral("ocrText")), kRecognitionMs);
    const QJsonObject record = app.newestRecord();
    QCOMPARE(record.value(QStringLiteral("title")).toString(), QStringLiteral("Harbor Ledger 4471"));
    QVERIFY(!record.contains(QStringLiteral("caption")));
    QTRY_VERIFY_WITH_TIMEOUT(desk.isViewable(vault), 5000);
    QCOMPARE(app.quit(), 0);
}

// The capture card of a first snip stays on screen (it is the user's, not a
// management window) and is in the second snip's picture: text recognition
// reads the rest of the screen, so the second snip keeps its source
// window's title and gets no description from the card's texts.
void TestNoTrayX11::aFullSnipWithACardOnScreenIsNotNamedByIt() {
    constexpr uint32_t desktopColour = 0x3366cc;
    constexpr uint32_t windowColour = 0x2a6f4e;
    const QRect window(300, 200, 900, 600);
    QProcess trayer;
    QVERIFY2(startTray(trayer), "trayer is not installed (scripts/install-deps.sh installs it)");
    XcbDesk desk;
    QTRY_VERIFY_WITH_TIMEOUT(desk.trayPresent(), 10000);
    desk.fillDesktop(desktopColour);
    desk.openTitledWindow(window, "Harbor Ledger 4471", windowColour);
    QTRY_COMPARE(desk.activeWindow(), desk.window);
    Quibra app("textRecognition=true\nquickAccessAutoDismissSeconds=600\n");
    QTRY_VERIFY_WITH_TIMEOUT(app.log().contains("launch finished"), 20000);
    // Pixels of neither the desktop nor the window, away from the tray's
    // strip at the top: our card.
    const auto cardPixels = [&](const QImage &picture) {
        const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 40; y < pixels.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
            for (int x = 0; x < pixels.width(); ++x) {
                const uint32_t rgb = line[x] & 0xffffff;
                count += rgb != desktopColour && !window.adjusted(-8, -40, 8, 8).contains(x, y);
            }
        }
        return count;
    };

    QCOMPARE(app.launchAgain({"--action", "full-snip"}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(app.newestRecord().contains(QStringLiteral("ocrText")), kRecognitionMs);
    const QString first = app.newestRecord().value(QStringLiteral("id")).toString();
    QTRY_VERIFY_WITH_TIMEOUT(cardPixels(QGuiApplication::primaryScreen()->grabWindow(0).toImage()) > 1000, 10000);

    QCOMPARE(app.launchAgain({"--action", "full-snip"}), 0);
    const auto secondRecognized = [&] {
        const QJsonObject record = app.newestRecord();
        return record.value(QStringLiteral("id")).toString() != first && record.contains(QStringLiteral("ocrText"));
    };
    QTRY_VERIFY_WITH_TIMEOUT(secondRecognized(), kRecognitionMs);
    const QJsonObject record = app.newestRecord();
    const QImage picture(record.value(QStringLiteral("filePath")).toString());
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    picture.save(QStringLiteral(QUIBRA_SCREENS_DIR "/full-snip-with-card-x11.png"));
    QVERIFY(cardPixels(picture) > 1000);
    QCOMPARE(record.value(QStringLiteral("title")).toString(), QStringLiteral("Harbor Ledger 4471"));
    QVERIFY(!record.contains(QStringLiteral("caption")));
    const QString text = record.value(QStringLiteral("ocrText")).toString();
    for (const char *word : {"Ready", "Copy", "Save", "Annotate", "Upload"})
        QVERIFY2(!text.contains(QLatin1String(word), Qt::CaseInsensitive), qPrintable(text));
    QCOMPARE(app.quit(), 0);
    trayer.terminate();
    trayer.waitForFinished(5000);
}

// Requests in a row, each a moment after Esc closed the last selection (as
// a user tries again): every one shows the selection, none goes unanswered.
void TestNoTrayX11::everyAreaSnipRequestShowsTheSelection() {
    // A 4K desktop, where the frozen picture is four times as large: the
    // tst_area_requests_4k_x11 entry runs this on an X display of its own.
    if (QGuiApplication::primaryScreen()->size().width() < 3840) QSKIP("runs on a 4K display of its own");
    XcbDesk desk;
    desk.fillDesktop(0x3366cc);
    desk.openTitledWindow(QRect(40, 60, 1400, 900), "Harbor Ledger 4471", 0x2a6f4e);
    Quibra app("textRecognition=false\n");
    QTRY_VERIFY_WITH_TIMEOUT(app.log().contains("launch finished"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(desk.name(desk.activeWindow()), QByteArray("Capture Vault"), 10000);
    const xcb_window_t vault = desk.activeWindow();
    for (int request = 1; request <= 20; ++request) {
        const int shown = int(app.log().count("area selection shown"));
        QCOMPARE(app.launchAgain({"--action", "area-snip"}), 0);
        QVERIFY2(QTest::qWaitFor([&] { return app.log().count("area selection shown") > shown; }, 10000),
                 qPrintable(QStringLiteral("request %1 showed no selection:\n").arg(request) +
                            QString::fromUtf8(app.log().right(1500))));
        QProcess::execute(QStringLiteral("xdotool"), {"key", "Escape"});
        // Esc ended it: the vault, away during the selection, is back.
        QTRY_VERIFY_WITH_TIMEOUT(desk.isViewable(vault), 10000);
        // The user's pause before asking again.
        QTest::qWait(1500);
    }
    QCOMPARE(app.quit(), 0);
}

#include "testing/TestMain.h"
QUIBRA_TEST_GUI_MAIN(TestNoTrayX11)
#include "tst_no_tray_x11.moc"
