#include "platform/x11/XcbTestClient.h"
#include "scroll/ScrollFixtureWindow.h"
#include "scroll/SyntheticPage.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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
        const auto pointer = [&](int x, int y) {
            xcb_test_fake_input(user.connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, user.root, int16_t(x),
                                int16_t(y), 0);
            user.sync();
            QTest::qWait(30);
        };
        const auto button = [&](bool down) {
            xcb_test_fake_input(user.connection, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME,
                                XCB_NONE, 0, 0, 0);
            user.sync();
            QTest::qWait(30);
        };
        pointer(at.x(), at.y());
        button(true);
        pointer(at.x() + 200, at.y() + 200);
        pointer(at.x() + page.frameWidth(), at.y() + page.frameHeight());
        button(false);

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
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestScrollSnipActionX11)
#include "tst_scroll_snip_action_x11.moc"
