#include "../core/FakeNotificationServer.h"
#include "testing/RunningProgram.h"
#include "app/FloatingCards.h"
#include "app/PlatformLoader.h"
#include "app/ShellGeometry.h"
#include "core/PermissionProbe.h"
#include "platform/ScreenGrabber.h"
#include "platform/TopLevelWindows.h"
#include "platform/x11/XcbTestClient.h"
#include "scroll/ScrollCaptureControlPanel.h"
#include "testing/XcbSolidWindow.h"

#include <QDBusInterface>
#include <QDBusMessage>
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

// Whether a window shows over `area` of `now`: a third of the area (in a
// grid of samples) no longer as `under` showed it before the window came.
// Where a window's pixels match what lay below (white over white) they don't
// count, so a window is taken as shown well short of all of its area.
bool showsOver(const QImage &now, const QImage &under, const QRect &area) {
    qint64 changed = 0;
    qint64 samples = 0;
    for (int y = area.top(); y <= area.bottom(); y += 8) {
        for (int x = area.left(); x <= area.right(); x += 8) {
            ++samples;
            if (now.pixel(x, y) != under.pixel(x, y)) ++changed;
        }
    }
    return samples > 0 && changed * 3 >= samples;
}

// The output once the compositor shows a window over `area` (X may show it
// before the compositor draws it: sway draws a window once Xwayland hands it
// its first picture) and nothing moves on it any more. Null if that never
// comes.
QImage settledOutputShowing(const QRect &area, const QImage &under) {
    QImage last;
    QImage settled;
    (void)QTest::qWaitFor(
        [&] {
            const QImage next = outputPicture();
            if (next.isNull() || next.size() != under.size() || !showsOver(next, under, area)) {
                last = QImage();
                return false;
            }
            if (next == last) settled = next;
            last = next;
            return !settled.isNull();
        },
        30000);
    return settled;
}

QImage plain(QImage image) {
    image = image.convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    return image;
}

// The user's pointer on the X server our windows are clients of.
struct PointerUser {
    XcbTestClient x;
    void moveTo(const QPoint &at) {
        xcb_test_fake_input(x.connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x.root, int16_t(at.x()),
                            int16_t(at.y()), 0);
        x.sync();
    }
    void button(bool down) {
        xcb_test_fake_input(x.connection, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE,
                            0, 0, 0);
        x.sync();
    }
    void click(const QPoint &at) {
        moveTo(at);
        button(true);
        button(false);
    }
    // A drag in ten steps, as a hand makes it.
    void drag(const QPoint &from, const QPoint &to) {
        moveTo(from);
        button(true);
        for (int step = 1; step <= 10; ++step) {
            moveTo(from + (to - from) * step / 10);
            QTest::qWait(20);
        }
        button(false);
    }
};

// The shown top-level windows of `size` on the X server, where they are.
QList<QRect> shownWindowsOfSize(const QSize &size) {
    QList<QRect> found;
    XcbTestClient x;
    if (!x.ok()) return found;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(x.connection, xcb_query_tree(x.connection, x.root), nullptr);
    if (!tree) return found;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            x.connection, xcb_get_window_attributes(x.connection, children[i]), nullptr);
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(x.connection, xcb_get_geometry(x.connection, children[i]), nullptr);
        if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            QSize(geometry->width, geometry->height) == size)
            found << QRect(geometry->x, geometry->y, geometry->width, geometry->height);
        std::free(attributes);
        std::free(geometry);
    }
    std::free(tree);
    return found;
}

// A managed X window the size of the output painted in black and white
// vertical stripes `stripe` pixels wide (a tiled background, painted by the
// server): sway centres it, so it covers the output, and windows mapped later
// stack above it.
class StripedBackdrop {
public:
    StripedBackdrop(const QSize &size, int stripe) {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_pixmap_t tile = xcb_generate_id(connection);
        xcb_create_pixmap(connection, screen->root_depth, tile, screen->root, quint16(2 * stripe), 1);
        const xcb_gcontext_t gc = xcb_generate_id(connection);
        quint32 colour = 0x000000;
        xcb_create_gc(connection, gc, tile, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t black{0, 0, quint16(stripe), 1};
        xcb_poly_fill_rectangle(connection, tile, gc, 1, &black);
        colour = 0xffffff;
        xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t white{qint16(stripe), 0, quint16(stripe), 1};
        xcb_poly_fill_rectangle(connection, tile, gc, 1, &white);
        window = xcb_generate_id(connection);
        const quint32 values[] = {tile};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, quint16(size.width()),
                          quint16(size.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXMAP, values);
        xcb_free_gc(connection, gc);
        xcb_free_pixmap(connection, tile);
        xcb_map_window(connection, window);
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    ~StripedBackdrop() { xcb_disconnect(connection); }
    bool ok() const { return window != 0; }

private:
    xcb_connection_t *connection = nullptr;
    xcb_window_t window = 0;
};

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
        // and steps aside for the snip: the picture is the desktop alone. A
        // busy machine may draw that window a while after the program said
        // it started.
        QImage desktop(outputPicture().size(), QImage::Format_RGB32);
        QVERIFY(!desktop.isNull());
        desktop.fill(QColor(qEnvironmentVariable("QUIBRA_TEST_WAYLAND_BACKGROUND")));
        QPainter(&desktop).fillRect(kWindow, QColor::fromRgb(kWindowColour));
        QImage output;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         output = settledOutput();
                         return !output.isNull() && output != desktop;
                     },
                     60000),
                 "the program's vault window never showed on the output");
        const QImage outputAtSnip = output;
        const QSize vaultSize(1120, 700);
        QTRY_VERIFY_WITH_TIMEOUT(shownWindowsOfSize(vaultSize).size() == 1, 20000);
        const QRect vault = shownWindowsOfSize(vaultSize).constFirst();
        QVERIFY(program.action(QStringLiteral("full-snip")));
        const QImage saved = program.newestCapture();
        QVERIFY2(!saved.isNull(), program.log().right(2000).constData());
        if (plain(saved) != desktop) {
            saved.save(QStringLiteral(QUIBRA_SCREENS_DIR "/wayland-full-snip.png"));
            output.save(QStringLiteral(QUIBRA_SCREENS_DIR "/wayland-output.png"));
        }
        QCOMPARE(plain(saved), desktop);
        // The file is the portal's own PNG, not the picture encoded again,
        // written before the picture was decoded from it.
        QVERIFY2(
            QTest::qWaitFor([&] { return program.log().contains("the desktop's PNG kept before its decode"); }, 10000),
            program.log().right(2000).constData());
        // And it is back on the output afterwards.
        QVERIFY(QTest::qWaitFor([&] { return outputPicture() != desktop; }, 30000));
        // At its size and place (sway would bring it back tiled, the size of
        // the output), and shown there.
        QVERIFY2(QTest::qWaitFor([&] { return shownWindowsOfSize(vaultSize) == QList<QRect>{vault}; }, 10000),
                 qPrintable(QStringLiteral("%1 windows of the vault's size shown; the program's log ends:\n%2")
                                .arg(shownWindowsOfSize(vaultSize).size())
                                .arg(QString::fromUtf8(program.log().right(2500)))));
        const QImage back = settledOutput();
        QVERIFY(!back.isNull());
        // Its toolbar, whatever the list now shows.
        const QPoint toolbar = vault.topLeft() + QPoint(6, 6);
        QCOMPARE(back.pixel(toolbar), outputAtSnip.pixel(toolbar));
        QVERIFY(program.quit());
    }

    void areaSnipActionCropsTheOutput() {
        RunningProgram program;
        QVERIFY(program.started());
        const QImage output = settledOutput();
        QVERIFY(!output.isNull());
        // On a starved machine the desktop's portal has failed a screenshot
        // call outright now and then ("area selection grab failed", 0.2 s
        // after the request); the app reports that, and a user asks again.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            QVERIFY(program.action(QStringLiteral("area-snip")));
            const auto ended = [&] {
                const QByteArray log = program.log();
                return log.contains("area selection shown") || log.count("area selection grab failed") >= attempt;
            };
            if (!QTest::qWaitFor(ended, 60000) || program.log().contains("area selection shown")) break;
            qWarning("the portal failed the screenshot (attempt %d)", attempt);
        }
        QVERIFY(program.waitForLog("area selection shown", 1));

        // A drag from the background into the window, on the X server our
        // overlay is a client of.
        PointerUser user;
        QVERIFY(user.x.ok());
        const QPoint from(50, 60);
        const QPoint to(250, 260);
        user.drag(from, to);

        const QImage saved = plain(program.newestCapture());
        QVERIFY2(!saved.isNull(), program.log().right(2000).constData());
        QVERIFY2(qAbs(saved.width() - 200) <= 1 && qAbs(saved.height() - 200) <= 1,
                 qPrintable(QStringLiteral("%1x%2").arg(saved.width()).arg(saved.height())));
        QCOMPARE(saved, output.copy(QRect(from, saved.size())));
        QVERIFY(program.quit());
    }

    // sway centres the windows X clients map unless they place themselves:
    // the quick-access card stands in its corner as on X11, not over the
    // middle of the screen.
    void quickAccessCardStandsInItsCorner() {
        RunningProgram program;
        QVERIFY(program.started());
        QVERIFY(program.action(QStringLiteral("full-snip")));
        const QSize size = FloatingCards::kQuickAccessCardSize;
        const QRect output(QPoint(0, 0), outputPicture().size());
        const std::optional<QPoint> corner =
            cardOrigin(ScreenCorner::bottomRight, {{output, output}}, output.center(), size);
        QVERIFY(corner);
        QTRY_VERIFY_WITH_TIMEOUT(!shownWindowsOfSize(size).isEmpty(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(shownWindowsOfSize(size), QList<QRect>{QRect(*corner, size)}, 5000);
        // The compositor shows it there: the output's corner holds the card.
        const QImage shown = settledOutput();
        QVERIFY(!shown.isNull());
        QVERIFY(shown.pixel(corner->x() + size.width() / 2, corner->y() + size.height() / 2) !=
                QColor(qEnvironmentVariable("QUIBRA_TEST_WAYLAND_BACKGROUND")).rgb());
        QVERIFY(program.quit());
    }

    // sway blurs nothing behind an Xwayland window: the Capture Vault
    // window's fills are opaque there, so black and white stripes behind it
    // leave its pixels alike over either (see-through fills at 30 % would
    // differ by about 75 levels).
    void vaultWindowStaysReadableOverStripes() {
        const QRect output(QPoint(0, 0), outputPicture().size());
        constexpr int kStripe = 40;
        StripedBackdrop stripes(output.size(), kStripe);
        QVERIFY(stripes.ok());
        QImage under;
        QVERIFY(QTest::qWaitFor(
            [&] {
                under = outputPicture();
                return !under.isNull() && under.pixel(5, 600) == 0xff000000u &&
                       under.pixel(kStripe + 5, 600) == 0xffffffffu;
            },
            20000));
        RunningProgram program;
        QVERIFY(program.started());
        const QSize vaultSize(1120, 700);
        QTRY_VERIFY_WITH_TIMEOUT(shownWindowsOfSize(vaultSize).size() == 1, 20000);
        QVERIFY(QTest::qWaitFor([&] { return program.log().contains("vault window first screen painted"); }, 20000));
        const QRect vault = shownWindowsOfSize(vaultSize).constFirst().intersected(output);
        // Shown by the compositor, not only mapped on the X server.
        const QImage shown = settledOutputShowing(vault, under);
        QVERIFY2(!shown.isNull(), "the compositor never showed the vault window");
        double sum[2] = {0, 0};
        qint64 count[2] = {0, 0};
        for (int y = vault.top() + 4; y <= vault.bottom() - 4; y += 2) {
            for (int x = vault.left() + 4; x <= vault.right() - 4; ++x) {
                // Away from the stripes' edges, where either side may bleed.
                if (x % kStripe < 4 || x % kStripe >= kStripe - 4) continue;
                const int over = (x / kStripe) % 2;
                sum[over] += qGray(shown.pixel(x, y));
                ++count[over];
            }
        }
        QVERIFY(count[0] > 0 && count[1] > 0);
        const double black = sum[0] / double(count[0]), white = sum[1] / double(count[1]);
        qInfo("vault window over stripes: mean grey %.1f over black, %.1f over white", black, white);
        if (qAbs(white - black) >= 6) shown.save(QStringLiteral(QUIBRA_SCREENS_DIR "/wayland-vault-over-stripes.png"));
        QVERIFY2(qAbs(white - black) < 6, qPrintable(QStringLiteral("%1 vs %2").arg(black).arg(white)));
        QVERIFY(program.quit());
    }

    // A manual Scroll Snip whose screen cast the desktop fails: its panel
    // stands beside the area (sway would centre it over it), and Start
    // Capture ends the capture at once with one notice saying the desktop's
    // sharing failed, never counting sections without frames.
    void manualScrollSnipWithAFailingCastEndsWithOneNotice() {
        FakeNotificationServer notifications;
        QVERIFY(notifications.start());
        RunningProgram program({}, false, {{QStringLiteral("scrollCaptureMode"), QStringLiteral("Manual Scroll")}});
        QVERIFY(program.started());
        QVERIFY(program.action(QStringLiteral("scroll-snip")));
        QVERIFY(QTest::qWaitFor([&] { return program.log().contains("selection overlay — ready"); }, 20000));
        PointerUser user;
        QVERIFY(user.x.ok());
        const QRect area(500, 200, 600, 500);
        user.drag(area.topLeft(), area.topLeft() + QPoint(area.width(), area.height()));

        const QSize panelSize(ScrollCaptureControlPanel::kWidth, ScrollCaptureControlPanel::kHeight);
        QTRY_COMPARE_WITH_TIMEOUT(shownWindowsOfSize(panelSize).size(), 1, 20000);
        const QRect panel = shownWindowsOfSize(panelSize).constFirst();
        const QRect output(QPoint(0, 0), outputPicture().size());
        QVERIFY2(output.contains(panel) && !panel.intersects(area.adjusted(-4, -4, 4, 4)),
                 qPrintable(QStringLiteral("panel at %1,%2").arg(panel.x()).arg(panel.y())));

        // Start Capture.
        user.click(panel.topLeft() + QPoint(168, 103));
        const auto failures = [&] {
            QStringList bodies;
            for (const auto &notice : notifications.notices)
                if (notice.summary == QLatin1String("Scroll Snip Failed")) bodies << notice.body;
            return bodies;
        };
        QTRY_COMPARE_WITH_TIMEOUT(failures().size(), 1, 30000);
        QCOMPARE(failures().constFirst(), QStringLiteral("The desktop's screen sharing failed."));
        QTRY_VERIFY(shownWindowsOfSize(panelSize).isEmpty());
        // Once the program handled a later request, still that one notice.
        QDBusInterface instance(QStringLiteral("com.dervan.quibra"), QStringLiteral("/com/dervan/quibra"),
                                QStringLiteral("com.dervan.quibra.Instance"));
        QCOMPARE(instance.call(QStringLiteral("RunAction"), QStringLiteral("no-such-action")).type(),
                 QDBusMessage::ReplyMessage);
        QVERIFY(QTest::qWaitFor([&] { return program.log().contains("ignored an unknown action"); }, 20000));
        QCOMPARE(failures().size(), 1);
        QVERIFY(program.log().contains("manual capture ended — the screen could not be read"));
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
