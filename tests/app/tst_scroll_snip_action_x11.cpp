#include "platform/x11/XcbTestClient.h"
#include "scroll/ScrollFixtureWindow.h"
#include "scroll/SyntheticPage.h"
#include "testing/ChromiumPage.h"
#include "testing/RunningProgram.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

namespace {

// A drag of the left button from `from` to `to`, as the user's hand makes it.
void drag(XcbTestClient &user, const QPoint &from, const QPoint &to) {
    const auto pointer = [&](const QPoint &at) {
        xcb_test_fake_input(user.connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, user.root, int16_t(at.x()),
                            int16_t(at.y()), 0);
        user.sync();
        QTest::qWait(30);
    };
    const auto button = [&](bool down) {
        xcb_test_fake_input(user.connection, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
        user.sync();
        QTest::qWait(30);
    };
    pointer(from);
    button(true);
    pointer(from + (to - from) / 4);
    pointer(to);
    button(false);
}

QImage screen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of text: darker than mid-grey.
int darkPixels(const QImage &image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) dark += qGray(row[x]) < 128;
    }
    return dark;
}

}  // namespace

// The real program on the test session's X server: `quibra --action
// scroll-snip` reaches the running instance, the selection is dragged over a
// real scrolling window with injected pointer events, and the page scrolled
// by the program's own wheel clicks lands in the vault as a Scroll Snip,
// pixel for pixel.
class TestScrollSnipActionX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY2(SyntheticPage::loadFont(), "DejaVuSans.ttf is missing"); }

    void scrollSnipActionCapturesTheWindow() {
        SyntheticPageSpec spec;
        spec.contentHeight = 1500;
        SyntheticPage page(spec);
        const QPoint at(400, 240);
        ScrollFixtureWindow window(page, at, 39);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(QUIBRA_BINARY), QStringList());
        auto log = [&] {
            QFile file(home.filePath(QStringLiteral("data/Quibra/Logs/quibra.log")));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("launch finished"), 15000);

        XcbTestClient user;
        QVERIFY(user.ok());
        QProcess action;
        action.setProcessEnvironment(env);
        action.start(QStringLiteral(QUIBRA_BINARY), {QStringLiteral("--action"), QStringLiteral("scroll-snip")});
        QVERIFY(action.waitForFinished(10000));
        QCOMPARE(action.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("scroll snip start — mode auto, accessibility true"), 10000);
        // The overlay shows a moment later and takes the pointer.
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("selection overlay — ready"), 15000);
        drag(user, at, at + QPoint(page.frameWidth(), page.frameHeight()));

        QTRY_VERIFY_WITH_TIMEOUT(log().contains("scroll snip complete in"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("post-capture action"), 10000);
        QCOMPARE(window.offset(), page.maxOffset());

        // The vault's newest record is a Scroll Snip of the whole page.
        QJsonDocument index;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QFile file(home.filePath(QStringLiteral("data/Quibra/CaptureHistory/history.json")));
                if (!file.open(QIODevice::ReadOnly)) return false;
                index = QJsonDocument::fromJson(file.readAll());
                return !index.isNull() && !index.array().isEmpty();
            }(),
            10000);
        const QJsonObject record = index.array().first().toObject();
        QCOMPARE(record.value(QStringLiteral("kind")).toString(), QStringLiteral("scrollSnip"));
        QImage saved(record.value(QStringLiteral("filePath")).toString());
        QVERIFY(!saved.isNull());
        saved = saved.convertToFormat(QImage::Format_RGB32);
        saved.setDevicePixelRatio(1.0);
        QImage expected = page.content().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(saved, expected);

        // Quitting waits for the vault's text recognition of the tall
        // capture, which takes a while on a busy machine.
        app.terminate();
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitCode(), 0);
    }

    // As users took it: base-passwd's plain documentation page in an
    // ordinary Chromium window (1400 x 900 at 40,60, its own frame) over the
    // bare desktop, the area 60,170 to 1410,940. The Scroll Snip comes out
    // without a notice (the frame's edge beside the area, against the
    // desktop, once read as a scrollbar that never moved), starting with
    // the screen as it was and ending with the page's end.
    void plainPageInChromiumComesWithoutANotice() {
        const QString file = QStringLiteral("/usr/share/doc/base-passwd/users-and-groups.html");
        QVERIFY2(QFile::exists(file),
                 "base-passwd's documentation is missing (apt-get install --reinstall base-passwd)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty(), "chromium is not installed");
        ChromiumPage browser(file);
        QVERIFY(!browser.settled(screen, 0x000000).isNull());
        const QRect area(QPoint(60, 170), QPoint(1409, 939));
        // The window's tab strip and toolbar draw before the page does: the
        // area itself holds the page's text, the same for half a second.
        QImage first;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QImage before = screen().copy(area);
                QTest::qWait(500);
                first = screen().copy(area);
                return first == before && darkPixels(first) > 5000;
            },
            60000));

        RunningProgram app;
        QVERIFY(app.started());
        XcbTestClient user;
        QVERIFY(user.ok());
        QVERIFY(app.action(QStringLiteral("scroll-snip")));
        QVERIFY(app.waitForLog("selection overlay — ready", 20000));
        drag(user, area.topLeft(), area.bottomRight() + QPoint(1, 1));
        QVERIFY(app.waitForLog("scroll snip complete in", 180000));
        QVERIFY(app.waitForLog("post-capture action", 20000));
        const QByteArray log = app.log();
        for (const char *notice : {"NOT CONFIDENT", "content stayed in place", "stopped before the end"})
            QVERIFY2(!log.contains(notice), log.constData());

        QImage saved = app.newestCapture();
        QVERIFY(!saved.isNull());
        QVERIFY2(saved.text(QStringLiteral("Comment")).isEmpty(), qPrintable(saved.text(QStringLiteral("Comment"))));
        saved = saved.convertToFormat(QImage::Format_RGB32);
        saved.setDevicePixelRatio(1.0);
        QCOMPARE(saved.width(), area.width());
        QVERIFY2(saved.height() > 4 * area.height(), qPrintable(QString::number(saved.height())));
        QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
        saved.save(QStringLiteral(QUIBRA_SCREENS_DIR "/scroll-snip-plain-page.png"));
        const QImage firstScreen = saved.copy(0, 0, area.width(), area.height());
        if (firstScreen != first) {
            first.save(QStringLiteral(QUIBRA_SCREENS_DIR "/scroll-snip-plain-page-first.png"));
            int differ = 0;
            QRect where;
            for (int y = 0; y < first.height(); ++y) {
                for (int x = 0; x < first.width(); ++x) {
                    if (firstScreen.pixel(x, y) == first.pixel(x, y)) continue;
                    ++differ;
                    where |= QRect(x, y, 1, 1);
                }
            }
            QFAIL(qPrintable(QStringLiteral("the snip's first screen differs from the screen before it in %1 pixels, "
                                            "within %2,%3 %4x%5")
                                 .arg(differ)
                                 .arg(where.x())
                                 .arg(where.y())
                                 .arg(where.width())
                                 .arg(where.height())));
        }
        // Without a tray the Capture Vault came back over the page once the
        // snip ended; with the program gone, the page shows where it
        // stopped: the snip's end.
        QVERIFY(app.quit());
        const QImage end = saved.copy(0, saved.height() - area.height(), area.width(), area.height());
        QTRY_COMPARE_WITH_TIMEOUT(screen().copy(area), end, 10000);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestScrollSnipActionX11)
#include "tst_scroll_snip_action_x11.moc"
