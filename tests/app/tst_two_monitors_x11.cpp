#include "ShellFakes.h"
#include "app/FloatingCards.h"
#include "testing/StubWindowContents.h"
#include "testing/X11TestSession.h"
#include "app/ShellGeometry.h"
#include "app/ShellWindow.h"
#include "app/WindowCoordinator.h"
#include "core/SettingsModel.h"
#include "capture/PinnedImageManager.h"
#include "capture/AreaSelectionOverlay.h"
#include "capture/AreaSelectionSession.h"
#include "capture/PinnedSnipWindow.h"
#include "capture/ScreenshotManager.h"
#include "capture/vault/ClipboardWriter.h"
#include "recording/overlays/RecordingBarController.h"
#include "recording/overlays/SessionRecordingOverlays.h"
#include "recording/session/RecorderState.h"
#include "recording/session/RecordingTargets.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11TopLevelWindows.h"
#include "testing/XcbSolidWindow.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

#include <functional>
#include <map>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <xcb/xtest.h>

#include <cstdio>

// Captures on a desktop of two monitors side by side, as a laptop with an
// external screen has it: an X server of the dummy driver with two outputs,
// the primary monitor on the left and a second one on the right of one
// 3840×1080 screen. Xvfb cannot do this, so the program starts its own
// server before the application connects.
namespace {

// The X server with two monitors, and a window manager on it.
class TwoMonitorDesktop {
public:
    ~TwoMonitorDesktop() {
        for (QProcess *process : {&m_windowManager, &m_server}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished(5000)) process->kill();
            process->waitForFinished(2000);
        }
    }

    // Empty on success, else why not. `fontDpi192` sets the desktop's font
    // DPI to 192, which Qt reads as device scale 2.
    QString start(bool fontDpi192 = false) {
        if (!m_dir.isValid()) return QStringLiteral("no temporary folder");
        if (QStandardPaths::findExecutable(QStringLiteral("Xorg")).isEmpty() ||
            !QFile::exists(QStringLiteral("/usr/lib/xorg/modules/drivers/dummy_drv.so")))
            return QStringLiteral("Xorg with the dummy driver is not installed (scripts/install-deps.sh installs it)");
        const QString config = m_dir.filePath(QStringLiteral("dummy.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write the server's configuration");
        file.write(
            "Section \"Device\"\n Identifier \"d\"\n Driver \"dummy\"\n VideoRam 256000\nEndSection\n"
            "Section \"Monitor\"\n Identifier \"m\"\n HorizSync 5-1000\n VertRefresh 5-200\nEndSection\n"
            "Section \"Screen\"\n Identifier \"s\"\n Device \"d\"\n Monitor \"m\"\n DefaultDepth 24\n"
            " SubSection \"Display\"\n  Depth 24\n  Virtual 3840 1080\n EndSubSection\nEndSection\n");
        file.close();
        // A free display number: the server refuses a taken one.
        for (int number = 140; number < 240 && m_display.isEmpty(); ++number) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
                QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
                continue;
            const QString name = QStringLiteral(":%1").arg(number);
            m_server.setProcessChannelMode(QProcess::MergedChannels);
            m_server.setStandardOutputFile(m_dir.filePath(QStringLiteral("xorg.out")));
            m_server.start(QStringLiteral("Xorg"), {name, "-config", config, "-noreset", "-nolisten", "tcp", "-logfile",
                                                    m_dir.filePath(QStringLiteral("xorg.log"))});
            if (!m_server.waitForStarted(5000)) return QStringLiteral("Xorg did not start");
            const bool up = QTest::qWaitFor(
                [&] {
                    return m_server.state() != QProcess::Running ||
                           QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number));
                },
                20000);
            if (up && m_server.state() == QProcess::Running) m_display = name;
        }
        if (m_display.isEmpty()) return QStringLiteral("Xorg did not open a display");
        // Two outputs of the driver side by side, each with its own CRTC as
        // real monitors have (the server keeps the pointer on CRTCs: a
        // monitor cut out of one output with --setmonitor is out of reach).
        const QStringList steps[] = {
            {"--newmode", "1920x1080q", "173.00", "1920", "2048", "2248", "2576", "1080", "1083", "1088", "1120",
             "-hsync", "+vsync"},
            {"--addmode", "DUMMY0", "1920x1080q"},
            {"--addmode", "DUMMY1", "1920x1080q"},
            {"--fb", "3840x1080", "--output", "DUMMY0", "--mode", "1920x1080q", "--pos", "0x0", "--primary", "--output",
             "DUMMY1", "--mode", "1920x1080q", "--pos", "1920x0"},
        };
        for (const QStringList &step : steps) {
            if (!xrandr(step)) return QStringLiteral("xrandr %1 failed").arg(step.join(' '));
        }
        if (fontDpi192) {
            QProcess xrdb;
            xrdb.setProcessEnvironment(environment());
            xrdb.start(QStringLiteral("xrdb"), {"-merge"});
            xrdb.write("Xft.dpi: 192\n");
            xrdb.closeWriteChannel();
            if (!xrdb.waitForFinished(10000) || xrdb.exitCode() != 0) return QStringLiteral("xrdb failed");
        }
        m_windowManager.setProcessEnvironment(environment());
        m_windowManager.start(QStringLiteral("openbox"), {"--sm-disable"});
        if (!m_windowManager.waitForStarted(5000)) return QStringLiteral("openbox did not start");
        // Windows mapped while the window manager takes over the screen may
        // never be shown: wait until it announces itself.
        const bool managing = QTest::qWaitFor(
            [&] {
                QProcess xprop;
                xprop.setProcessEnvironment(environment());
                xprop.start(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"});
                return xprop.waitForFinished(5000) && xprop.readAllStandardOutput().contains("window id");
            },
            20000);
        if (!managing) return QStringLiteral("openbox did not take over the screen");
        return {};
    }

    QString display() const { return m_display; }

private:
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        return env;
    }
    bool xrandr(const QStringList &arguments) {
        QProcess run;
        run.setProcessEnvironment(environment());
        run.start(QStringLiteral("xrandr"), arguments);
        return run.waitForFinished(10000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    QProcess m_server;
    QProcess m_windowManager;
    QString m_display;
};

// Pointer events as the user gives them, through XTEST.
struct TwoMonitorPointer {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    ~TwoMonitorPointer() { xcb_disconnect(c); }
    void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
    void moveTo(int x, int y) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(x), int16_t(y), 0);
        sync();
    }
    // Lets the application see what was injected.
    static void settleEvents() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
    }
    void button(bool down) {
        xcb_test_fake_input(c, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }
};

// What the screen shows now, by a plain grab of the root window.
QImage twoMonitorReference(const QRect &area) {
    X11ScreenGrabber plain({{}, false, [](const MonitorInfo &) { return 1.0; }});
    return plain.grab(GrabTarget::ofArea(area)).convertToFormat(QImage::Format_RGB32);
}

// A window on each monitor and one across the boundary between them, with
// a screenshot manager and the pointer to select among them.
struct ThreeWindowDesktop {
    XcbSolidWindow left{QRect(200, 150, 300, 200), 0x3366cc};
    XcbSolidWindow right{QRect(2100, 150, 300, 200), 0xcc3333};
    XcbSolidWindow middle{QRect(1850, 200, 140, 100), 0x22aa44};
    X11ScreenGrabber grabber;
    X11TopLevelWindows windows{grabber.display()};
    ScreenshotManager screenshots{grabber, windows};
    TwoMonitorPointer pointer;
};

QImage twoMonitorPixels(QImage image) {
    image = image.convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    return image;
}

}  // namespace

class TestTwoMonitorsX11 : public QObject {
    Q_OBJECT
public:
    double expectedRatio = 1.0;

private Q_SLOTS:
    void qtSeesBothMonitors() {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        for (const QScreen *screen : QGuiApplication::screens()) QCOMPARE(screen->devicePixelRatio(), expectedRatio);
        X11ScreenGrabber grabber;
        const MonitorList monitors = grabber.monitors();
        QCOMPARE(monitors.size(), 2);
        QCOMPARE(monitors.at(0).geometry, QRect(0, 0, 1920, 1080));
        QVERIFY(monitors.at(0).primary);
        QCOMPARE(monitors.at(1).geometry, QRect(1920, 0, 1920, 1080));
    }

    void aFullSnipTakesThePrimaryMonitor() {
        XcbSolidWindow left{QRect(100, 100, 200, 150), 0x3366cc};
        XcbSolidWindow right{QRect(2100, 100, 200, 150), 0xcc3333};
        X11ScreenGrabber grabber;
        X11TopLevelWindows windows{grabber.display()};
        ScreenshotManager screenshots{grabber, windows};
        const std::optional<QImage> image = screenshots.captureFullDisplay();
        QVERIFY(image);
        QCOMPARE(twoMonitorPixels(*image), twoMonitorReference(QRect(0, 0, 1920, 1080)));
        QCOMPARE(image->pixel(150, 150) & 0xffffff, 0x3366ccu);
    }

    // A take of the second display records that display's pixels, at its
    // own size.
    void aTakeOfTheSecondDisplayRecordsIt() {
        XcbSolidWindow right{QRect(2100, 150, 300, 200), 0xcc3333};
        X11ScreenGrabber grabber;
        const MonitorList monitors = grabber.monitors();
        QCOMPARE(monitors.size(), 2);
        TargetChoices choices;
        choices.availableDisplays = monitors;
        const std::optional<TakeTarget> take = RecordingTargets::makeCaptureTarget(
            RecordingScope::screen, monitors.at(1), QStringLiteral("Native"), choices);
        QVERIFY(take);
        QCOMPARE(take->size, QSize(1920, 1080));
        QCOMPARE(take->displayID, std::optional(QStringLiteral("DUMMY1")));
        const std::unique_ptr<FrameStream> stream = grabber.openStream(take->target.grabTarget(), false);
        QVERIFY(stream);
        const QImage frame = stream->grabFrame().copy();
        QCOMPARE(frame.size(), QSize(1920, 1080));
        QCOMPARE(twoMonitorPixels(frame), twoMonitorReference(QRect(1920, 0, 1920, 1080)));
        QCOMPARE(frame.pixel(250, 250) & 0xffffff, 0xcc3333u);
    }

    // The recording bar keeps off the recorded monitor, whichever it is.
    void theRecordingBarGoesOnTheOtherMonitor_data() {
        QTest::addColumn<int>("recordedMonitor");
        QTest::newRow("second recorded") << 1;
        QTest::newRow("primary recorded") << 0;
    }
    void theRecordingBarGoesOnTheOtherMonitor() {
        QFETCH(int, recordedMonitor);
        X11ScreenGrabber grabber;
        const MonitorList monitors = grabber.monitors();
        QCOMPARE(monitors.size(), 2);
        const std::optional<QRect> recorded = SessionRecordingOverlays::recordedRegion(
            RecordingScope::screen, monitors.at(recordedMonitor), std::nullopt, OverlayGeometry::qtScreenScales());
        QVERIFY(recorded);
        const QScreen *recordedScreen = QGuiApplication::screenAt(recorded->center());
        QVERIFY(recordedScreen);
        QCOMPARE(recordedScreen->geometry(), *recorded);
        RecorderState recorder;
        RecordingBarController bar{{recorder, [&] { return recorded; }, {}, {}}};
        bar.show();
        QVERIFY(bar.window());
        QVERIFY(QTest::qWaitForWindowExposed(bar.window()));
        const QRect body = bar.window()->bodyFrame();
        const QScreen *barScreen = QGuiApplication::screenAt(body.center());
        QVERIFY2(
            barScreen && barScreen != recordedScreen && barScreen->geometry().contains(body),
            qPrintable(
                QStringLiteral("bar at %1,%2 %3x%4").arg(body.x()).arg(body.y()).arg(body.width()).arg(body.height())));
        bar.hide();
    }

    // The quick-access card shows on the monitor the pointer is on, in the
    // chosen corner, drawn where Qt says it is.
    void aCardGoesToThePointersMonitor() {
        QTemporaryDir dir;
        SettingsModel settings(dir.filePath("q.conf"), nullptr, dir.filePath("autostart"));
        FakeUploads uploads;
        FakeQuickAccess quickAccess;
        StubWindowContents contents;
        TwoMonitorPointer pointer;
        for (const QPoint at : {QPoint(3000, 500), QPoint(500, 500)}) {
            pointer.moveTo(at.x(), at.y());
            QTRY_COMPARE(QCursor::pos(), OverlayGeometry::fromRootPixels(at, OverlayGeometry::qtScreenScales()));
            const QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
            QVERIFY(screen);
            QCOMPARE(screen->name(), at.x() >= 1920 ? QStringLiteral("DUMMY1") : QStringLiteral("DUMMY0"));
            const QImage before = twoMonitorReference(QRect(0, 0, 3840, 1080));
            FloatingCards cards(settings, uploads, quickAccess, contents);
            quickAccess.set(QImage());
            cards.syncQuickAccessWindow();
            QWidget *card = cards.quickAccessWindow();
            QVERIFY(card);
            QTRY_VERIFY_WITH_TIMEOUT(
                card->isVisible() && card->screen() == screen &&
                    card->frameGeometry().bottomRight() == screen->availableGeometry().bottomRight() - QPoint(22, 22),
                10000);
            // Its middle, in root pixels, no longer shows the desktop.
            const QPoint origin = screen->geometry().topLeft();
            const QPoint middle = origin + (card->frameGeometry().center() - origin) * expectedRatio;
            QTRY_VERIFY(twoMonitorReference(QRect(middle, QSize(1, 1))).pixel(0, 0) != before.pixel(middle));
        }
    }

    // Our windows open on the monitor the user works on and fit it, at
    // scale 2 too (a 1920×1080 monitor is then 960×540 units).
    void aWindowOpensOnThePointersMonitorAndFits_data() {
        QTest::addColumn<QString>("identifier");
        QTest::newRow("Capture Vault") << "history";
        QTest::newRow("About") << "about";
        QTest::newRow("Preferences") << "settings";
        QTest::newRow("onboarding") << "onboarding";
    }
    void aWindowOpensOnThePointersMonitorAndFits() {
        QFETCH(QString, identifier);
        const std::map<QString, std::function<void(WindowCoordinator &)>> shows{
            {"history", [](WindowCoordinator &w) { w.showCaptureHistoryWindow(); }},
            {"about", [](WindowCoordinator &w) { w.showAboutWindow(); }},
            {"settings", [](WindowCoordinator &w) { w.showSettingsWindow({}); }},
            {"onboarding", [](WindowCoordinator &w) { w.showOnboardingWindow(); }},
        };
        const auto show = shows.at(identifier);
        TwoMonitorPointer pointer;
        pointer.moveTo(3000, 300);
        QTRY_VERIFY(QGuiApplication::screenAt(QCursor::pos()) &&
                    QGuiApplication::screenAt(QCursor::pos())->name() == QStringLiteral("DUMMY1"));
        RecorderState recorder;
        FakePermissions permissions;
        StubWindowContents contents;
        WindowCoordinator windows(recorder, permissions, contents);
        show(windows);
        ShellWindow *window = WindowCoordinator::findWindow(identifier);
        QVERIFY(window);
        const auto fits = [&] {
            return window->isVisible() && window->screen() && window->screen()->name() == QStringLiteral("DUMMY1") &&
                   window->screen()->availableGeometry().contains(window->frameGeometry());
        };
        QTRY_VERIFY2_WITH_TIMEOUT(fits(),
                                  qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                                 .arg(window->screen() ? window->screen()->name() : "none")
                                                 .arg(window->frameGeometry().x())
                                                 .arg(window->frameGeometry().y())
                                                 .arg(window->frameGeometry().width())
                                                 .arg(window->frameGeometry().height())),
                                  10000);
        // Asked for again while open (the menu, a second --action): it still
        // fits. At scale 2 the monitor's free area is smaller than the
        // window's wished-for minimum, which must leave room for the frame.
        show(windows);
        QTest::qWait(300);  // the window manager applies any new size hints
        QTRY_VERIFY2_WITH_TIMEOUT(fits(),
                                  qPrintable(QStringLiteral("shown again: %1x%2, minimum %3x%4")
                                                 .arg(window->frameGeometry().width())
                                                 .arg(window->frameGeometry().height())
                                                 .arg(window->minimumWidth())
                                                 .arg(window->minimumHeight())),
                                  10000);
        window->close();
        delete window;
    }

    // A snip pinned with the pointer on the second monitor shows there, one
    // image pixel on one screen pixel at any scale.
    void aPinnedSnipShowsOnThePointersMonitorPixelForPixel() {
        QImage image(360, 240, QImage::Format_RGB32);
        image.fill(0x22aa44);
        image.setDevicePixelRatio(expectedRatio);  // as an area snip of this monitor comes
        TwoMonitorPointer pointer;
        pointer.moveTo(3400, 900);
        QTRY_VERIFY(QGuiApplication::screenAt(QCursor::pos()) &&
                    QGuiApplication::screenAt(QCursor::pos())->name() == QStringLiteral("DUMMY1"));
        ClipboardWriter clipboard;
        PinnedImageManager pins(clipboard);
        pins.show(image);
        QCOMPARE(pins.windows().size(), 1);
        PinnedSnipWindow *window = pins.windows().first();
        // The window manager may map it first and place it a moment later.
        const auto placed = [&] {
            return window->isVisible() && window->screen()->name() == QStringLiteral("DUMMY1") &&
                   window->screen()->availableGeometry().contains(window->frameGeometry());
        };
        QTRY_VERIFY2_WITH_TIMEOUT(placed(),
                                  qPrintable(QStringLiteral("pinned on %1 at %2,%3")
                                                 .arg(window->screen()->name())
                                                 .arg(window->x())
                                                 .arg(window->y())),
                                  10000);
        QCOMPARE(QSizeF(window->size()), QSizeF(360, 240) / expectedRatio);
        const QPoint origin = window->screen()->geometry().topLeft();
        const QRect shown(origin + (window->pos() - origin) * expectedRatio, window->size() * expectedRatio);
        QTRY_COMPARE(twoMonitorReference(QRect(shown.center(), QSize(1, 1))).pixel(0, 0) & 0xffffff, 0x22aa44u);
        QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
        twoMonitorReference(shown.adjusted(-40, -40, 40, 40))
            .save(QStringLiteral(QUIBRA_SCREENS_DIR "/two-monitors-pinned-x%1.png").arg(expectedRatio));
    }

    // Before the overlays' first paint, the display server shows each
    // monitor its own part of the frozen desktop, shaded: the monitor under
    // the pointer dimmed less (a click would take it), the other dimmed.
    void theFrozenDesktopShowsEachMonitorsPartBeforeThePaint() {
        ThreeWindowDesktop desktop;
        ScreenshotManager &screenshots = desktop.screenshots;
        TwoMonitorPointer &pointer = desktop.pointer;
        pointer.moveTo(1000, 900);
        TwoMonitorPointer::settleEvents();
        QSignalSpy prepared(&screenshots, &ScreenshotManager::selectionPrepared);
        screenshots.prepareSelection();
        QVERIFY(prepared.wait(10000));
        const QImage screen = twoMonitorReference(QRect(0, 0, 3840, 1080));
        // The screen as it is in the turn the selection starts, before any
        // paint of the overlays.
        QImage ahead;
        int painted = -1;
        const QMetaObject::Connection started =
            QObject::connect(&screenshots, &ScreenshotManager::selectionStarted, [&] {
                ahead = twoMonitorReference(QRect(0, 0, 3840, 1080));
                painted = 0;
                for (const AreaSelectionOverlay *overlay : screenshots.currentSelection()->overlays())
                    painted += overlay->hasPainted() ? 1 : 0;
            });
        screenshots.capturePartial([](std::optional<QImage>) {});
        QTRY_VERIFY(!ahead.isNull());
        QObject::disconnect(started);
        QVERIFY(screenshots.isSelecting());
        QCOMPARE(screenshots.currentSelection()->overlays().size(), 2);
        QCOMPARE(painted, 0);
        const auto shaded = [&](const QPoint &at, int keep) {
            const QRgb from = screen.pixel(at), now = ahead.pixel(at);
            for (const int shift : {0, 8, 16}) {
                const int expected = int((from >> shift) & 255) * keep / 255, seen = int((now >> shift) & 255);
                if (std::abs(expected - seen) > 2) return false;
            }
            return true;
        };
        // 210/255 of each channel on the hovered monitor, 145/255 on the other.
        QVERIFY(shaded(QPoint(300, 250), 210));
        QVERIFY(shaded(QPoint(1900, 250), 210));
        QVERIFY(shaded(QPoint(1950, 250), 145));
        QVERIFY(shaded(QPoint(2200, 250), 145));
        QVERIFY(shaded(QPoint(3800, 1000), 145));
        screenshots.currentSelection()->cancel();
    }

    // A drag on either monitor, started with the pointer on the other one
    // too: the capture is what that part of the screen showed.
    void anAreaDragOnEitherMonitor_data() {
        QTest::addColumn<QPoint>("pointerAtStart");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("probe");  // inside the area, on a window
        // Parts of the black desktop that show nothing of the selection:
        // for one across both monitors, the seam inside it (no edge drawn
        // there) and the left monitor below it (the size label shows once,
        // at the corner on the right).
        QTest::addColumn<QList<QRect>>("blank");
        QTest::newRow("right, pointer on the right")
            << QPoint(3000, 900) << QRect(2110, 160, 300, 200) << QPoint(2200, 250) << QList<QRect>{};
        QTest::newRow("right, pointer on the left")
            << QPoint(900, 900) << QRect(2110, 160, 300, 200) << QPoint(2200, 250) << QList<QRect>{};
        QTest::newRow("left, pointer on the right")
            << QPoint(3000, 900) << QRect(210, 160, 300, 200) << QPoint(300, 250) << QList<QRect>{};
        QTest::newRow("across both") << QPoint(1000, 900) << QRect(1800, 160, 300, 200) << QPoint(1900, 250)
                                     << QList<QRect>{QRect(1910, 310, 20, 45), QRect(1700, 368, 220, 30)};
    }
    void anAreaDragOnEitherMonitor() {
        QFETCH(QPoint, pointerAtStart);
        QFETCH(QRect, area);
        QFETCH(QPoint, probe);
        QFETCH(QList<QRect>, blank);
        ThreeWindowDesktop desktop;
        ScreenshotManager &screenshots = desktop.screenshots;
        TwoMonitorPointer &pointer = desktop.pointer;
        const QImage screen = twoMonitorReference(QRect(0, 0, 3840, 1080));
        pointer.moveTo(pointerAtStart.x(), pointerAtStart.y());

        const auto probed = [&] { return twoMonitorReference(QRect(probe, QSize(1, 1))).pixel(0, 0); };
        QSignalSpy shown(&screenshots, &ScreenshotManager::selectionShown);
        std::optional<std::optional<QImage>> result;
        screenshots.capturePartial([&](std::optional<QImage> image) { result = image; });
        QVERIFY(shown.wait(30000));
        QTRY_VERIFY(probed() != screen.pixel(probe));
        pointer.moveTo(area.left(), area.top());
        pointer.button(true);
        pointer.moveTo(area.center().x(), area.center().y());
        pointer.moveTo(area.left() + area.width(), area.top() + area.height());
        // The overlay dims the screen but shows the selection as it is.
        const bool lensShown = QTest::qWaitFor([&] { return probed() == screen.pixel(probe); }, 5000);
        QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
        twoMonitorReference(QRect(0, 0, 3840, 1080))
            .scaled(1920, 540, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .save(QStringLiteral(QUIBRA_SCREENS_DIR "/two-monitors-area-%1.png")
                      .arg(QTest::currentDataTag())
                      .replace(' ', '-')
                      .remove(','));
        QVERIFY2(lensShown, "the selection is not shown where the pointer dragged");
        for (const QRect &part : blank) QCOMPARE(twoMonitorReference(part), screen.copy(part));
        pointer.button(false);
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
        QVERIFY2(result->has_value(), "the drag gave no capture");
        QCOMPARE(twoMonitorPixels(**result), screen.copy(area));
    }
};

// The same cases at device scale 2, set either way a user sets it: Qt's
// scale factor, or the desktop's font DPI (Xft.dpi 192). Each runs in a
// child process of its own, since the scale is read once at start.
constexpr const char *kScaleMode = "QUIBRA_TWO_MONITOR_SCALE";

int runScaledChildren(int argc, char **argv) {
    int failures = 0;
    for (const char *mode : {"factor", "xftdpi"}) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kScaleMode), QString::fromLatin1(mode));
        if (QByteArrayView(mode) == "factor") env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList arguments;
        for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
        std::fprintf(stdout, "*** device scale 2 (%s)\n", mode);
        std::fflush(stdout);
        child.start(QString::fromLocal8Bit(argv[0]), arguments);
        if (!child.waitForFinished(100000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            ++failures;
    }
    return failures;
}

int main(int argc, char **argv) {
    const QByteArray mode = qgetenv(kScaleMode);
    TwoMonitorDesktop desktop;
    const QString problem = desktop.start(mode == "xftdpi");
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "two-monitor desktop: %s\n", qPrintable(problem));
        return 1;
    }
    qputenv("DISPLAY", desktop.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int status = 0;
    {
        QApplication app(argc, argv);
        X11TestSession::installWindowSystem();
        TestTwoMonitorsX11 test;
        test.expectedRatio = mode.isEmpty() ? 1.0 : 2.0;
        QTEST_SET_MAIN_SOURCE_PATH
        status = QTest::qExec(&test, argc, argv);
    }
    if (mode.isEmpty()) status += runScaledChildren(argc, argv);
    return status;
}

#include "tst_two_monitors_x11.moc"
