// The end-to-end browser benchmark in short (bench/scroll/browser_snips.py
// --short): automatic Scroll Snips of hard pages a few screens long in a
// real windowed Chromium (identical rows and a table heading that sticks at
// device scale 1, links under the pointer, lines that hover and a fixed header
// and footer with shadows at scale 2, a page wider than the window with its
// horizontal scrollbar at scale 1) and manual ones scrolled by hand in bursts
// (links at scale 1) and in flicks of eight wheel clicks (a fixed header and
// footer at scale 1), compared with its headless render of the whole page.
// No image may come out wrong without a notice to the user, and a plain
// documentation page (base-passwd's "Users and Groups in the Debian System"
// in a 1400 x 900 window) must come out exact without one. Every wait in it
// polls for what it waits for (the page painted, the grabs settled).

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class TestScrollBrowser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noWrongSnipWithoutNotice() {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty(),
                 "chromium is not installed (scripts/install-deps.sh installs it)");
        QProcess harness;
        harness.setProcessChannelMode(QProcess::MergedChannels);
        harness.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(QUIBRA_SOURCE_DIR "/bench/scroll/browser_snips.py"),
                       QStringLiteral(QUIBRA_BUILD_DIR), QStringLiteral("--short"), QStringLiteral("--out"),
                       QStringLiteral(QUIBRA_BUILD_DIR "/browser-snips-test")});
        QVERIFY(harness.waitForStarted());
        QVERIFY(harness.waitForFinished(9 * 60 * 1000));
        const QByteArray output = harness.readAll();
        qInfo().noquote() << output;
        QVERIFY2(harness.exitStatus() == QProcess::NormalExit && harness.exitCode() == 0, output.right(2000));
    }
};

int main(int argc, char **argv) {
    // Two real pages take a minute or two on a loaded machine, longer than
    // Qt Test's default watchdog allows a test function.
    qputenv("QTEST_FUNCTION_TIMEOUT", "600000");
    QCoreApplication app(argc, argv);
    TestScrollBrowser test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_scroll_browser_x11.moc"
