#include "../core/FakeNotificationServer.h"
#include "testing/RunningProgram.h"
#include "app/PlatformLoader.h"
#include "core/PermissionProbe.h"
#include "platform/ScreenGrabber.h"
#include "platform/TopLevelWindows.h"
#include "platform/x11/XcbTestClient.h"
#include "testing/XcbSolidWindow.h"

#include <QPainter>
#include <QTemporaryDir>

namespace {

// The output as the compositor shows it, through the wlroots screenshot tool.
QImage outputPicture() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("grim.png"));
    QProcess grim;
    grim.start(QStringLiteral("grim"), {path});
    if (!grim.waitForFinished(20000) || grim.exitCode() != 0) return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// The output once nothing moves on it any more (our windows shown and
// painted): two pictures in a row alike.
QImage settledOutput() {
    QImage last = outputPicture();
    QImage settled;
    (void)QTest::qWaitFor(
        [&] {
            const QImage next = outputPicture();
            if (!next.isNull() && next == last) settled = next;
            last = next;
            return !settled.isNull();
        },
        20000);
    return settled;
}

QImage plain(QImage image) {
    image = image.convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    return image;
}

const QRect kWindow(100, 120, 300, 200);
constexpr quint32 kWindowColour = 0xcc3311;

}  // namespace

// Snips in a Wayland session (sway, Xwayland, the desktop portal): the
// screen's pixels come from the portal, and match what the compositor shows:
// its background and an X client's window where the X server put it.
class TestWaylandSnips : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            QSKIP("needs the Wayland test session: QUIBRA_TEST_WAYLAND=1 scripts/test-session");
    }

    void init() {
        m_window = std::make_unique<XcbSolidWindow>(kWindow, kWindowColour);
        QVERIFY(m_window->ok());
        // Shown once the compositor draws it.
        QVERIFY(QTest::qWaitFor([] { return outputPicture().pixel(kWindow.center()) == (0xff000000 | kWindowColour); },
                                20000));
    }
    void cleanup() { m_window.reset(); }

    void portalGrabsMatchTheOutput() {
        const PlatformLoader loader{QString()};
        QVERIFY(loader.screenThroughPortal());
        // The portal's screenshots count as the grant; sway's portal offers no
        // remote desktop, so automatic scrolling is not granted.
        const auto permissions = loader.permissionProbe();
        const auto screen = permissions->check(Permission::screenRecording);
        QVERIFY2(screen.granted, qPrintable(screen.cause));
        QVERIFY(!permissions->check(Permission::accessibility).granted);

        PlatformLoader::ScreenAccess access = loader.screenAccess();
        const QImage output = outputPicture();
        QVERIFY(!output.isNull());

        const QImage full = access.grabber->grabFullDisplay();
        QVERIFY2(!full.isNull(), qPrintable(access.grabber->lastError().cause));
        QCOMPARE(plain(full), output);
        const QImage window = access.grabber->grab(GrabTarget::ofArea(kWindow));
        QCOMPARE(plain(window), output.copy(kWindow));
        QCOMPARE(QColor(window.pixel(0, 0)).rgb() & 0xffffff, kWindowColour);
        // The background colour the session set, beside the window.
        QCOMPARE(QColor(output.pixel(10, 10)), QColor(qEnvironmentVariable("QUIBRA_TEST_WAYLAND_BACKGROUND")));
    }

    void fullSnipActionSavesTheOutput() {
        RunningProgram program;
        QVERIFY(program.started());
        // The vault window the program opens without a tray is on the output,
        // and steps aside for the snip: the picture is the desktop alone.
        const QImage output = settledOutput();
        QVERIFY(!output.isNull());
        QImage desktop(output.size(), QImage::Format_RGB32);
        desktop.fill(QColor(qEnvironmentVariable("QUIBRA_TEST_WAYLAND_BACKGROUND")));
        QPainter(&desktop).fillRect(kWindow, QColor::fromRgb(kWindowColour));
        QVERIFY(output != desktop);
        QVERIFY(program.action(QStringLiteral("full-snip")));
        const QImage saved = program.newestCapture();
        QVERIFY2(!saved.isNull(), program.log().right(2000).constData());
        if (plain(saved) != desktop) {
            saved.save(QStringLiteral(QUIBRA_SCREENS_DIR "/wayland-full-snip.png"));
            output.save(QStringLiteral(QUIBRA_SCREENS_DIR "/wayland-output.png"));
        }
        QCOMPARE(plain(saved), desktop);
        // And it is back on the output afterwards.
        QVERIFY(QTest::qWaitFor([&] { return outputPicture() != desktop; }, 10000));
        QVERIFY(program.quit());
    }

    void areaSnipActionCropsTheOutput() {
        RunningProgram program;
        QVERIFY(program.started());
        const QImage output = settledOutput();
        QVERIFY(!output.isNull());
        QVERIFY(program.action(QStringLiteral("area-snip")));
        QVERIFY(QTest::qWaitFor([&] { return program.log().contains("area selection shown"); }, 20000));

        // A drag from the background into the window, on the X server our
        // overlay is a client of.
        XcbTestClient user;
        QVERIFY(user.ok());
        const auto pointer = [&](int x, int y) {
            xcb_test_fake_input(user.connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, user.root, int16_t(x),
                                int16_t(y), 0);
            user.sync();
        };
        const auto button = [&](bool down) {
            xcb_test_fake_input(user.connection, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME,
                                XCB_NONE, 0, 0, 0);
            user.sync();
        };
        const QPoint from(50, 60);
        const QPoint to(250, 260);
        pointer(from.x(), from.y());
        button(true);
        for (int step = 1; step <= 10; ++step) {
            const QPoint at = from + (to - from) * step / 10;
            pointer(at.x(), at.y());
            QTest::qWait(20);
        }
        button(false);

        const QImage saved = plain(program.newestCapture());
        QVERIFY2(!saved.isNull(), program.log().right(2000).constData());
        QVERIFY2(qAbs(saved.width() - 200) <= 1 && qAbs(saved.height() - 200) <= 1,
                 qPrintable(QStringLiteral("%1x%2").arg(saved.width()).arg(saved.height())));
        QCOMPARE(saved, output.copy(QRect(from, saved.size())));
        QVERIFY(program.quit());
    }

    // Wayland lets no client scroll another's window: an automatic Scroll
    // Snip says how to take a manual one instead of starting.
    void automaticScrollSnipPointsToManualMode() {
        FakeNotificationServer notifications;
        QVERIFY(notifications.start());
        RunningProgram program;
        QVERIFY(program.started());
        QVERIFY(program.action(QStringLiteral("scroll-snip")));
        const auto failure = [&]() -> std::optional<QString> {
            for (const auto &notice : notifications.notices)
                if (notice.summary == QLatin1String("Scroll Snip Failed")) return notice.body;
            return std::nullopt;
        };
        QTRY_VERIFY_WITH_TIMEOUT(failure().has_value(), 20000);
        QVERIFY2(failure()->contains(QLatin1String("Manual")), qPrintable(*failure()));
        QVERIFY(!program.log().contains("selection overlay — ready"));
        QVERIFY(program.quit());
    }

private:
    std::unique_ptr<XcbSolidWindow> m_window;
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestWaylandSnips)
#include "tst_wayland_snips.moc"
