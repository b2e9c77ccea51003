#include "QuickAccessFakes.h"
#include "testing/X11TestSession.h"
#include "capture/AreaSelection.h"
#include "capture/AreaSelectionOverlay.h"
#include "capture/AreaSelectionSession.h"
#include "capture/DesktopFrames.h"
#include "capture/ScreenshotManager.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "platform/MonitorLayout.h"
#include "platform/WindowSystem.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11TopLevelWindows.h"
#include "support/WorkerPool.h"
#include "testing/XcbClipboardReader.h"
#include "testing/HeldShadingBand.h"
#include "testing/SilentDisplay.h"
#include "testing/XcbSolidWindow.h"

#include <QApplication>
#include <QPainter>
#include <QScopeGuard>
#include <QThreadPool>
#include <QTimer>

#include <xcb/xtest.h>

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

// Real captures on the test display: known windows on screen, real grabs,
// the selection driven by injected pointer and key events, the result read
// back from the vault file and from the X clipboard as another program
// would paste it.
class TestStillCaptureX11 : public QObject {
    Q_OBJECT

    // Pointer and keys as the user gives them, through XTEST.
    struct Input {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        ~Input() { xcb_disconnect(c); }
        void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
        void moveTo(int x, int y) {
            xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(x), int16_t(y), 0);
            sync();
        }
        void button(int number, bool down) {
            xcb_test_fake_input(c, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, uint8_t(number), XCB_CURRENT_TIME,
                                XCB_NONE, 0, 0, 0);
            sync();
        }
        void key(xcb_keysym_t keysym) {
            xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(c);
            xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
            const xcb_keycode_t code = codes ? codes[0] : 0;
            std::free(codes);
            xcb_key_symbols_free(symbols);
            xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            sync();
        }
        // Lets the application see what was injected.
        static void settle() {
            for (int i = 0; i < 5; ++i) {
                QCoreApplication::processEvents();
                QThread::msleep(5);
            }
        }
    };

    struct Desk {
        XcbSolidWindow back{QRect(200, 150, 300, 200), 0x3366cc};
        XcbSolidWindow front{QRect(350, 250, 200, 150), 0xcc3333};
        XcbSolidWindow small{QRect(600, 100, 50, 50), 0x22aa44};
        X11ScreenGrabber grabber;
        X11TopLevelWindows windows{grabber.display()};
        ScreenshotManager screenshots{grabber, windows};
        QuickAccessFixture f;

        Desk() {
            // The real clipboard this time.
            f.clipboardWriter.setSink({});
            f.settings().setAutoCopyScreenshots(true);
        }
        // The full and area snips as the capture commands run them.
        void fullSnip() {
            if (const auto image = screenshots.captureFullDisplay()) f.manager->show(*image, false);
        }
        void areaSnip() {
            screenshots.capturePartial([this](std::optional<QImage> image) {
                if (image) f.manager->show(*image, false);
            });
        }
        // What the screen shows now, by a grab of another kind.
        QImage reference(const QRect &area) {
            X11ScreenGrabber plain({{}, false, [](const MonitorInfo &) { return 1.0; }});
            return plain.grab(GrabTarget::ofArea(area)).convertToFormat(QImage::Format_RGB32);
        }
    };

    static QImage pixels(const QByteArray &png) {
        QImage image = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
        image.setDevicePixelRatio(1.0);
        return image;
    }

    // The vault file and the X clipboard of the newest capture.
    static void verifyDelivered(Desk &desk, const QImage &expected) {
        QVERIFY(!desk.f.vault.vault->records().empty());
        const CaptureHistoryRecord record = desk.f.vault.vault->records().front();
        QCOMPARE(pixels(VaultFixture::readFile(record.filePath)), expected);
        XcbClipboardReader reader;
        const std::optional<QByteArray> pasted = reader.read("image/png");
        QVERIFY(pasted);
        QCOMPARE(pixels(*pasted), expected);
        QVERIFY(desk.f.manager->currentItem());
        QCOMPARE(desk.f.manager->currentItem()->historyRecordID, std::optional(record.id));
    }

    // Every pixel's padding byte reads 0xff: the editor gets the capture
    // without copying it to set them.
    static bool opaque(const QImage &image) {
        if (image.format() != QImage::Format_RGB32) return false;
        for (int y = 0; y < image.height(); ++y) {
            const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (row[x] >> 24 != 0xffu) return false;
            }
        }
        return true;
    }

    // Starts an area selection and waits until it is on screen.
    static bool startArea(Desk &desk, QSignalSpy &handled) {
        QSignalSpy shown(&desk.screenshots, &ScreenshotManager::selectionShown);
        desk.areaSnip();
        Q_UNUSED(handled);
        return shown.wait(30000);
    }

private Q_SLOTS:
    void initTestCase() { X11TestSession::installWindowSystem(); }

    void fullSnipDeliversTheScreen() {
        Desk desk;
        QVERIFY(desk.back.ok());
        const QImage expected = desk.reference(QRect(0, 0, 1920, 1080));
        QSignalSpy handled(desk.f.manager.get(), &QuickAccessOverlayManager::captureHandled);
        desk.fullSnip();
        QVERIFY(handled.wait(5000));
        desk.f.settle();
        QCOMPARE(expected.pixel(250, 200) & 0xffffff, 0x3366ccu);
        verifyDelivered(desk, expected);
        QVERIFY(opaque(desk.f.manager->currentItem()->image));
    }

    void areaSnipByDrag() {
        Desk desk;
        Input input;
        const QImage screen = desk.reference(QRect(0, 0, 1920, 1080));
        QSignalSpy handled(desk.f.manager.get(), &QuickAccessOverlayManager::captureHandled);
        input.moveTo(10, 10);
        QVERIFY(startArea(desk, handled));
        input.moveTo(210, 160);
        input.button(1, true);
        input.moveTo(300, 220);
        input.moveTo(510, 360);
        Input::settle();
        // The selection as the screen shows it, for review.
        QTRY_VERIFY(desk.reference(QRect(520, 360, 1, 1)).pixel(0, 0) != screen.pixel(520, 360));
        QDir().mkpath(QUIBRA_SCREENS_DIR);
        desk.reference(QRect(0, 0, 960, 540)).save(QUIBRA_SCREENS_DIR "/area-selection-x11.png");
        input.button(1, false);
        QVERIFY(handled.wait(5000));
        desk.f.settle();
        verifyDelivered(desk, screen.copy(QRect(210, 160, 300, 200)));
        QVERIFY(opaque(desk.f.manager->currentItem()->image));
    }

    // A drag repaints only what each step changes. Whatever way it goes
    // (growing, shrinking, back past its start), the screen then shows just
    // what a whole repaint draws, no strip of an earlier step left, and the
    // chosen part is the frozen picture pixel for pixel.
    void aDragLeavesNoStaleStrip() {
        Desk desk;
        Input input;
        const QRect screen(0, 0, 1920, 1080);
        const QImage frozen = desk.reference(screen);
        QSignalSpy handled(desk.f.manager.get(), &QuickAccessOverlayManager::captureHandled);
        input.moveTo(10, 10);
        QVERIFY(startArea(desk, handled));
        AreaSelectionSession *session = desk.screenshots.currentSelection();
        AreaSelectionOverlay *overlay = session->overlays().front();
        const auto end = qScopeGuard([&] {
            input.button(1, false);
            if (desk.screenshots.isSelecting()) desk.screenshots.currentSelection()->cancel();
        });
        QTRY_VERIFY(overlay->hasDimmedPicture());
        const QPoint start(400, 300);
        input.moveTo(start.x(), start.y());
        input.button(1, true);
        // On the screen once the paint of each step has reached the server.
        const auto shownNow = [&] {
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
            WindowSystem::current().syncDisplay();
            return desk.reference(screen);
        };
        for (const QPoint to : {QPoint(620, 470), QPoint(900, 700), QPoint(700, 520), QPoint(450, 330),
                                QPoint(250, 200), QPoint(120, 90), QPoint(330, 260), QPoint(1200, 140)}) {
            input.moveTo(to.x(), to.y());
            QTRY_COMPARE(session->selection().highlight(), AreaSelection::spanned(start, to, screen));
        }
        const QImage stepped = shownNow();
        overlay->repaint();
        const QImage whole = shownNow();
        QDir().mkpath(QUIBRA_SCREENS_DIR);
        stepped.save(QUIBRA_SCREENS_DIR "/area-selection-stepped-x11.png");
        QCOMPARE(stepped, whole);
        const QRect chosen = AreaSelection::spanned(start, QPoint(1200, 140), screen);
        QCOMPARE(stepped.copy(chosen.adjusted(1, 1, -1, -1)), frozen.copy(chosen.adjusted(1, 1, -1, -1)));
        QVERIFY(stepped.pixel(250, 330) != frozen.pixel(250, 330));  // dimmed outside, over the back window
    }

    void clickTakesTheWindowUnderThePointer() {
        Desk desk;
        Input input;
        QSignalSpy handled(desk.f.manager.get(), &QuickAccessOverlayManager::captureHandled);
        QVERIFY(startArea(desk, handled));
        input.moveTo(420, 300);  // the front window, over the back one
        Input::settle();
        input.button(1, true);
        input.button(1, false);
        QVERIFY(handled.wait(5000));
        desk.f.settle();
        QImage expected(200, 150, QImage::Format_RGB32);
        expected.fill(QColor(0xcc, 0x33, 0x33));
        verifyDelivered(desk, expected);
    }

    // Prepared ahead of the first selection: a window per monitor made but
    // not shown (the screen is untouched), then the first selection shows
    // in that window and takes what was clicked.
    void preparedSelectionServesTheFirstSnip() {
        Desk desk;
        Input input;
        QSignalSpy done(&desk.screenshots, &ScreenshotManager::selectionPrepared);
        desk.screenshots.prepareSelection();
        QVERIFY(done.wait(10000));
        QList<QWidget *> prepared;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("areaSelectionOverlay")) prepared.append(widget);
        }
        QCOMPARE(prepared.size(), 1);
        QVERIFY(prepared.front()->testAttribute(Qt::WA_WState_Created));
        QVERIFY(!prepared.front()->isVisible());
        QCOMPARE(desk.reference(QRect(250, 200, 1, 1)).pixel(0, 0) & 0xffffff, 0x3366ccu);

        QSignalSpy handled(desk.f.manager.get(), &QuickAccessOverlayManager::captureHandled);
        QVERIFY(startArea(desk, handled));
        QCOMPARE(desk.screenshots.currentSelection()->overlays(),
                 QList<AreaSelectionOverlay *>{static_cast<AreaSelectionOverlay *>(prepared.front())});
        input.moveTo(620, 120);  // the small window
        Input::settle();
        input.button(1, true);
        input.button(1, false);
        QVERIFY(handled.wait(5000));
        desk.f.settle();
        QImage expected(50, 50, QImage::Format_RGB32);
        expected.fill(QColor(0x22, 0xaa, 0x44));
        verifyDelivered(desk, expected);
    }

    // The frozen desktop is on screen, shaded, before the overlay's first
    // paint (the display server draws it from the grab), and that paint
    // then draws the same pixels: dimmed everywhere, less over the window
    // under the pointer; only the outline and the size label are added.
    void frozenFrameIsOnScreenBeforeThePaint() {
        Desk desk;
        Input input;
        input.moveTo(620, 120);  // over the small window
        Input::settle();
        QSignalSpy prepared(&desk.screenshots, &ScreenshotManager::selectionPrepared);
        desk.screenshots.prepareSelection();
        QVERIFY(prepared.wait(10000));
        const QRect screen = MonitorLayout::desktopBounds(desk.grabber.monitors());
        const QImage before = desk.reference(screen);
        // Watched from the start: the dimmed picture may come, and the paint land, while the wait below for the
        // selection's start still turns the event loop.
        QSignalSpy shown(&desk.screenshots, &ScreenshotManager::selectionShown);
        // The screen as it is in the turn the selection starts.
        AreaSelectionOverlay *overlay = nullptr;
        QImage ahead;
        bool paintedAhead = true;
        const QMetaObject::Connection started =
            QObject::connect(&desk.screenshots, &ScreenshotManager::selectionStarted, [&] {
                overlay = desk.screenshots.currentSelection()->overlays().front();
                // However busy the machine: the paint waits for its dimmed picture.
                overlay->setDimmedPictureWait(600'000);
                overlay->frozenPictureShown();
                ahead = desk.reference(screen);
                paintedAhead = overlay->hasPainted();
            });
        desk.areaSnip();
        QTRY_VERIFY(!ahead.isNull());
        QObject::disconnect(started);
        QVERIFY(desk.screenshots.isSelecting());
        QVERIFY(!paintedAhead);
        QDir().mkpath(QUIBRA_SCREENS_DIR);
        ahead.save(QUIBRA_SCREENS_DIR "/frozen-frame-ahead-x11.png");
        // 145/255 of each channel (alpha 110 of black), 210/255 (alpha 45) over the window under the pointer.
        const auto shaded = [](QRgb from, int keep) {
            return qRgb(qRed(from) * keep / 255, qGreen(from) * keep / 255, qBlue(from) * keep / 255);
        };
        const auto near = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
                   std::abs(qBlue(a) - qBlue(b)) <= 2;
        };
        for (const QPoint spot : {QPoint(250, 200), QPoint(450, 300), QPoint(screen.width() - 20, 20)}) {
            QVERIFY2(near(ahead.pixel(spot), shaded(before.pixel(spot), 145)),
                     qPrintable(QStringLiteral("%1,%2: %3 from %4")
                                    .arg(spot.x())
                                    .arg(spot.y())
                                    .arg(ahead.pixel(spot), 0, 16)
                                    .arg(before.pixel(spot), 0, 16)));
        }
        QVERIFY(near(ahead.pixel(620, 120), shaded(before.pixel(620, 120), 210)));

        // The paint lands when the outline around the small window shows.
        QVERIFY(!shown.isEmpty() || shown.wait(30000));
        QTRY_VERIFY(desk.reference(QRect(598, 120, 1, 1)).pixel(0, 0) != ahead.pixel(598, 120));
        const QImage painted = desk.reference(screen);
        painted.save(QUIBRA_SCREENS_DIR "/frozen-frame-painted-x11.png");
        const QRect outlineAndLabel(560, 90, 160, 110);
        int differing = 0;
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                if (!outlineAndLabel.contains(x, y) && painted.pixel(x, y) != ahead.pixel(x, y)) ++differing;
            }
        }
        QCOMPARE(differing, 0);
        desk.screenshots.currentSelection()->cancel();
    }

    // A grab's frame lent out of the stream's shared memory stays mapped and
    // unchanged while a worker still reads it: after the stream was let go,
    // and while a later grab shows another desktop.
    void aLentFrameOutlivesItsStream() {
        XcbSolidWindow window(QRect(100, 100, 300, 200), 0x3366cc);
        QVERIFY(window.ok());
        X11ScreenGrabber grabber;
        DesktopFrames frames(grabber);
        QImage frame = frames.grab().image;
        QVERIFY(!frame.isNull());
        QCOMPARE(frame.pixel(150, 150) & 0xffffff, 0x3366ccu);
        const QImage before = frame.copy();
        QImage lent = frames.handOver(frame, frame.rect());
        QCOMPARE(lent.constBits(), frame.constBits());  // no copy
        frame = QImage();
        HeldShadingBand held;
        ShadedFrame dimmed;
        dimmed.start(lent, lent.rect(), AreaSelectionOverlay::dimColor(), QImage::Format_RGB32);
        lent = QImage();
        QVERIFY(held.reached());
        frames.release();
        window.fill(0xcc3333);
        QCOMPARE(frames.grab().image.pixel(150, 150) & 0xffffff, 0xcc3333u);
        held.go();
        QTRY_VERIFY(!dimmed.ready().isNull());
        QVERIFY(!held.gaveUp());
        QImage expected(before.size(), QImage::Format_RGB32);
        QPainter painter(&expected);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(), before);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.fillRect(expected.rect(), AreaSelectionOverlay::dimColor());
        painter.end();
        QCOMPARE(dimmed.ready(), expected);
    }

    // Ending a selection never waits for the worker dimming its frozen
    // picture, also when the whole capture side goes with it (as at quit):
    // the worker, still on a band, reads the picture from the grab's shared
    // memory, which stays mapped until it lets go.
    void preparingWaitsForASilentDisplayOffTheMainThread_data() {
        QTest::addColumn<bool>("managerStays");
        QTest::newRow("done once the opening ends") << true;
        QTest::newRow("the manager goes first") << false;
    }

    // The selection's one-time work needs the grabber's display connection,
    // and a server may take its time answering its set-up (or never does):
    // asked for, it returns at once and the main thread keeps turning while
    // the connection opens; the work follows the opening's end (here, with
    // the display gone, there is nothing to prepare). A manager gone before
    // then is not called.
    void preparingWaitsForASilentDisplayOffTheMainThread() {
        QFETCH(bool, managerStays);
        SilentDisplay display;
        QVERIFY(!display.name().isEmpty());
        X11ScreenGrabber::Options options;
        options.displayName = display.name();
        // Longer than the display stays silent: a wait for the opening on
        // this thread lasts until the display lets go.
        options.openingWait = std::chrono::milliseconds(2 * SilentDisplay::kHoldMs);
        auto grabber = std::make_unique<X11ScreenGrabber>(options);
        auto windows = std::make_unique<X11TopLevelWindows>(grabber->displayOpening());
        auto screenshots = std::make_unique<ScreenshotManager>(*grabber, *windows);
        QSignalSpy prepared(screenshots.get(), &ScreenshotManager::selectionPrepared);
        int beats = 0;
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&] { ++beats; });
        beat.start(10);
        screenshots->prepareSelection();
        QVERIFY(QTest::qWaitFor([&] { return beats >= 5; }, 10000));
        QVERIFY2(!display.released(), "the main thread waited until the display let go");
        QCOMPARE(prepared.size(), 0);
        if (managerStays) {
            display.release();
            QVERIFY(prepared.wait(30000));
            QVERIFY(grabber->monitors().isEmpty());
            return;
        }
        screenshots.reset();
        display.release();
        // The opening thread has ended with the grabber: whatever it was to
        // tell is posted by then.
        windows.reset();
        grabber.reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    void endingASelectionNeverWaitsForItsDimming() {
        HeldShadingBand held;
        auto desk = std::make_unique<Desk>();
        desk->areaSnip();
        QTRY_VERIFY(desk->screenshots.isSelecting());
        QVERIFY(held.reached());
        desk->screenshots.currentSelection()->cancel();
        QVERIFY(!desk->screenshots.isSelecting());
        desk.reset();
        QVERIFY(!held.gaveUp());
        held.go();
        QVERIFY(WorkerPool::instance()->waitForDone(30'000));
        QVERIFY(!held.gaveUp());
    }

    // Esc and a right click end the selection with nothing: no record, no card.
    void cancelLeavesNothing_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("escape") << true;
        QTest::newRow("right click") << false;
    }
    void cancelLeavesNothing() {
        QFETCH(bool, escape);
        Desk desk;
        Input input;
        int answers = 0;
        std::optional<QImage> answer;
        QSignalSpy shown(&desk.screenshots, &ScreenshotManager::selectionShown);
        desk.screenshots.capturePartial([&](std::optional<QImage> image) {
            ++answers;
            answer = std::move(image);
        });
        QVERIFY(shown.wait(30000));
        input.moveTo(300, 300);
        if (escape) {
            input.key(XK_Escape);
        } else {
            input.button(3, true);
            input.button(3, false);
        }
        QTRY_COMPARE(answers, 1);
        QVERIFY(!answer);
        QVERIFY(!desk.screenshots.isSelecting());
        desk.f.settle();
        QVERIFY(desk.f.vault.vault->records().empty());
        QVERIFY(!desk.f.manager->currentItem());
        // Nothing of the overlay is left on screen.
        QTRY_COMPARE(desk.reference(QRect(250, 200, 1, 1)).pixel(0, 0) & 0xffffff, 0x3366ccu);
        QCOMPARE(answers, 1);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestStillCaptureX11)
#include "tst_still_capture_x11.moc"
