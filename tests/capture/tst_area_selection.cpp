#include "support/WorkerPool.h"
#include "CaptureFakes.h"
#include "capture/AreaSelection.h"
#include "capture/AreaSelectionOverlay.h"
#include "capture/AreaSelectionSession.h"
#include "capture/DesktopFrames.h"
#include "capture/ScreenshotManager.h"
#include "testing/LogCapture.h"

#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <thread>

Q_DECLARE_METATYPE(std::optional<QRect>)

namespace {

const MonitorList kMonitors{{QStringLiteral("left"), QRect(0, 0, 800, 600), true},
                            {QStringLiteral("right"), QRect(800, 0, 640, 480), false}};
const QRect kBounds(0, 0, 1440, 600);

// A finished selection's answer, waited for through the event loop.
struct Answer {
    int calls = 0;
    std::optional<QImage> image;
};

}  // namespace

class TestAreaSelection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() {
        for (QWidget *w : QApplication::topLevelWidgets()) delete w;
    }

    void dragTakesTheSpannedPixels_data() {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<std::optional<QRect>>("taken");
        QTest::newRow("down-right") << QPoint(100, 100) << QPoint(300, 250) << std::optional(QRect(100, 100, 200, 150));
        QTest::newRow("up-left, same pixels")
            << QPoint(300, 250) << QPoint(100, 100) << std::optional(QRect(100, 100, 200, 150));
        QTest::newRow("across both monitors")
            << QPoint(700, 10) << QPoint(900, 20) << std::optional(QRect(700, 10, 200, 10));
        QTest::newRow("past the desktop, clipped")
            << QPoint(1400, 500) << QPoint(1500, 700) << std::optional(QRect(1400, 500, 40, 100));
        QTest::newRow("a line has no area") << QPoint(10, 10) << QPoint(60, 10) << std::optional<QRect>();
    }
    void dragTakesTheSpannedPixels() {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(std::optional<QRect>, taken);
        AreaSelection selection(kBounds, kMonitors, {});
        selection.press(from);
        selection.move((from + to) / 2);
        QVERIFY(selection.isDragging());
        QCOMPARE(selection.release(to), taken);
    }

    void clickTakesWindowOrMonitor_data() {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<std::optional<QRect>>("taken");
        QTest::newRow("front window over the back one") << QPoint(150, 150) << std::optional(QRect(120, 120, 100, 80));
        QTest::newRow("back window") << QPoint(60, 60) << std::optional(QRect(50, 50, 300, 200));
        QTest::newRow("window reaching off the desktop is clipped")
            << QPoint(1420, 20) << std::optional(QRect(1400, 0, 40, 100));
        QTest::newRow("no window: the monitor") << QPoint(900, 400) << std::optional(QRect(800, 0, 640, 480));
        QTest::newRow("below the smaller monitor: nothing") << QPoint(900, 550) << std::optional<QRect>();
    }
    void clickTakesWindowOrMonitor() {
        QFETCH(QPoint, at);
        QFETCH(std::optional<QRect>, taken);
        const QList<WindowFrame> windows{
            {2, QRect(120, 120, 100, 80)}, {1, QRect(50, 50, 300, 200)}, {3, QRect(1400, -20, 100, 120)}};
        AreaSelection selection(kBounds, kMonitors, windows);
        selection.move(at);
        QCOMPARE(selection.highlight(), taken.value_or(QRect()));
        selection.press(at);
        selection.move(at + QPoint(2, 1));  // a shaky click is still a click
        QVERIFY(!selection.isDragging());
        QCOMPARE(selection.release(at + QPoint(2, 1)), taken);
    }

    void sizeLabel() { QCOMPARE(AreaSelection::sizeLabel(QSize(1280, 720)), QStringLiteral("1280 × 720")); }

    // The overlay on a frozen picture: a drag gives exactly the pixels under
    // it, a click the window, Esc and a right click nothing; the answer
    // comes once, after the overlays are gone.
    void overlayInteraction_data() {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<std::optional<QRect>>("taken");
        QTest::newRow("drag") << "drag" << std::optional(QRect(40, 30, 300, 200));
        QTest::newRow("click on a window") << "click" << std::optional(QRect(400, 300, 120, 90));
        QTest::newRow("escape") << "escape" << std::optional<QRect>();
        QTest::newRow("right click") << "right" << std::optional<QRect>();
    }
    void overlayInteraction() {
        QFETCH(QString, gesture);
        QFETCH(std::optional<QRect>, taken);
        FakeGrabber grabber;
        grabber.silent = true;  // grabs answer at once, as on X11
        FakeWindows windows;
        windows.frames = {{7, QRect(400, 300, 120, 90)}};
        ScreenshotManager screenshots(grabber, windows);
        auto answer = std::make_shared<Answer>();
        screenshots.capturePartial([answer](std::optional<QImage> image) {
            ++answer->calls;
            answer->image = std::move(image);
        });
        QTRY_VERIFY(screenshots.currentSelection());
        AreaSelectionSession *session = screenshots.currentSelection();
        QCOMPARE(session->overlays().size(), 1);
        QPointer<AreaSelectionOverlay> overlay = session->overlays().first();
        QVERIFY(QTest::qWaitForWindowExposed(overlay));
        QCOMPARE(grabber.grabs, 1);  // frozen once, before the overlay showed
        QTRY_VERIFY(overlay->hasDimmedPicture());

        if (gesture == "drag") {
            QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(40, 30));
            QTest::mouseMove(overlay, QPoint(200, 100));
            QTest::mouseMove(overlay, QPoint(340, 230));
            // Mid-drag: the chosen part is undimmed, the rest dimmed, the size shown.
            QCOMPARE(session->selection().highlight(), QRect(40, 30, 300, 200));
            const QImage shown = overlay->grab().toImage();
            QDir().mkpath(QUIBRA_SCREENS_DIR);
            shown.save(QUIBRA_SCREENS_DIR "/area-selection-overlay.png");
            QCOMPARE(shown.pixel(100, 100), grabber.desktop.pixel(100, 100));
            QVERIFY(shown.pixel(600, 500) != grabber.desktop.pixel(600, 500));
            QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(340, 230));
        } else if (gesture == "click") {
            QTest::mouseMove(overlay, QPoint(450, 320));
            QCOMPARE(session->selection().highlight(), QRect(400, 300, 120, 90));
            QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(450, 320));
        } else if (gesture == "escape") {
            QTest::keyClick(overlay, Qt::Key_Escape);
        } else {
            QTest::mouseClick(overlay, Qt::RightButton, {}, QPoint(100, 100));
        }
        QVERIFY(!overlay->isVisible());
        QCOMPARE(answer->calls, 0);  // always on a later turn
        QTRY_COMPARE(answer->calls, 1);
        QVERIFY(!screenshots.isSelecting());
        // The overlay stays, hidden and empty-handed, for the next selection.
        QVERIFY(overlay && !overlay->isVisible());
        if (!taken) {
            QVERIFY(!answer->image);
            return;
        }
        QVERIFY(answer->image);
        QCOMPARE(answer->image->size(), taken->size());
        QCOMPARE(answer->image->convertToFormat(QImage::Format_RGB32), grabber.desktop.copy(*taken));
        // The next selection reuses the window and the stream; nothing answers twice.
        screenshots.capturePartial([](std::optional<QImage>) {});
        QTRY_VERIFY(screenshots.isSelecting());
        QCOMPARE(screenshots.currentSelection()->overlays(), QList<AreaSelectionOverlay *>{overlay.data()});
        QCOMPARE(grabber.streams, 1);
        screenshots.currentSelection()->cancel();
        QCoreApplication::processEvents();
        QCOMPARE(answer->calls, 1);
    }

    // A full snip's picture shares the stream's memory instead of being
    // copied: while it is held the next grab goes to another stream, so the
    // held picture never changes, and once it is let go its stream serves
    // grabs again. The primary monitor is a part of the desktop's frame.
    void fullSnipBorrowsTheStreamUntilLetGo() {
        FakeGrabber grabber;
        grabber.silent = true;
        grabber.streamsShareMemory = true;
        grabber.monitorList = kMonitors;
        grabber.desktop = patternImage(kBounds.size());
        FakeWindows windows;
        ScreenshotManager screenshots(grabber, windows);
        const QImage firstDesktop = grabber.desktop;

        std::optional<QImage> first = screenshots.captureFullDisplay();
        QVERIFY(first);
        QCOMPARE(first->size(), QSize(800, 600));
        QCOMPARE(*first, firstDesktop.copy(0, 0, 800, 600));
        grabber.desktop.fill(Qt::red);
        std::optional<QImage> second = screenshots.captureFullDisplay();
        QVERIFY(second);
        QCOMPARE(grabber.streams, 2);
        QCOMPARE(*first, firstDesktop.copy(0, 0, 800, 600));
        QCOMPARE(second->pixel(10, 10), QColor(Qt::red).rgb());
        // Painting on a held picture changes that picture only.
        second->fill(Qt::blue);
        QCOMPARE(first->pixel(10, 10), firstDesktop.pixel(10, 10));

        // Both let go (on another thread, as the vault's encoder does):
        // later grabs take turns on the two streams.
        std::thread([held = std::move(first)]() mutable { held.reset(); }).join();
        first.reset();
        second.reset();
        grabber.desktop.fill(Qt::green);
        for (int i = 0; i < 3; ++i) {
            const std::optional<QImage> next = screenshots.captureFullDisplay();
            QVERIFY(next);
            QCOMPARE(next->pixel(700, 500), QColor(Qt::green).rgb());
        }
        QCOMPARE(grabber.streams, 2);
    }

    // The screen leaves the padding byte of its pixels at zero (as X does):
    // a full snip's picture and an area snip's crop come out opaque, with
    // their colours as they were, the full snip's still in the stream's
    // memory (held, it keeps the next grab off its stream). The editor then
    // has nothing to copy.
    void stillsComeOpaqueFromAScreenThatLeavesThePaddingAtZero() {
        FakeGrabber grabber;
        grabber.silent = true;
        grabber.streamsShareMemory = true;
        grabber.monitorList = kMonitors;
        QImage unpadded = patternImage(kBounds.size());
        for (int y = 0; y < unpadded.height(); ++y) {
            auto *row = reinterpret_cast<quint32 *>(unpadded.scanLine(y));
            for (int x = 0; x < unpadded.width(); ++x) row[x] &= 0x00ffffffu;
        }
        grabber.desktop = unpadded;
        const auto opaqueAndSame = [&](const QImage &image, const QRect &source) {
            QCOMPARE(image.format(), QImage::Format_RGB32);
            QCOMPARE(image.size(), source.size());
            for (int y = 0; y < image.height(); ++y) {
                const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
                const auto *was = reinterpret_cast<const quint32 *>(unpadded.constScanLine(source.top() + y));
                for (int x = 0; x < image.width(); ++x) {
                    if (row[x] != (was[source.left() + x] | 0xff000000u))
                        QFAIL(qPrintable(QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(row[x], 8, 16)));
                }
            }
        };
        FakeWindows windows;
        ScreenshotManager screenshots(grabber, windows);
        const std::optional<QImage> full = screenshots.captureFullDisplay();
        QVERIFY(full);
        opaqueAndSame(*full, QRect(0, 0, 800, 600));
        QVERIFY(screenshots.captureFullDisplay());
        QCOMPARE(grabber.streams, 2);

        DesktopSnapshot snapshot;
        snapshot.monitors = kMonitors;
        snapshot.bounds = kBounds;
        snapshot.image = unpadded;
        const QRect area(700, 100, 300, 200);
        const QImage crop = AreaSelectionSession::crop(snapshot, area, 2.0);
        opaqueAndSame(crop, area);
        QCOMPARE(crop.devicePixelRatio(), 2.0);
        // The frozen picture itself is left as it was.
        QCOMPARE(reinterpret_cast<const quint32 *>(snapshot.image.constScanLine(100))[700] >> 24, 0u);
    }

    // A stream is opened ahead of the first grab only where opening asks
    // nobody (never a portal's screen-cast dialog at start), and the
    // prepared stream then serves that grab.
    void preparedStreamServesTheFirstGrab_data() {
        QTest::addColumn<bool>("silent");
        QTest::newRow("opening asks nobody") << true;
        QTest::newRow("opening asks the desktop") << false;
    }
    void preparedStreamServesTheFirstGrab() {
        QFETCH(bool, silent);
        FakeGrabber grabber;
        grabber.silent = silent;
        DesktopFrames frames(grabber);
        frames.prepare();
        frames.prepare();
        QCOMPARE(grabber.streams, silent ? 1 : 0);
        QCOMPARE(grabber.prepared, silent ? 1 : 0);
        QCOMPARE(frames.isHolding(), silent);
        QCOMPARE(grabber.grabs, 0);
        QCOMPARE(frames.grab().image, grabber.desktop);
        QCOMPARE(grabber.streams, 1);
    }

    // What the display server lays over the frozen picture ahead of the
    // first paint: everything dimmed but the highlight, which is dimmed
    // less while hovering and not at all while dragging; in each monitor's
    // own pixels.
    void shadesFollowTheSelection_data() {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QRect>("leftHighlight");
        QTest::addColumn<QRect>("rightHighlight");
        QTest::addColumn<bool>("hover");
        // The window at (100, 100) 300x200; over the desktop a click takes the monitor.
        QTest::newRow("hover a window") << QPoint(-1, -1) << QPoint(150, 150) << QRect(100, 100, 300, 200) << QRect()
                                        << true;
        QTest::newRow("hover the right monitor")
            << QPoint(-1, -1) << QPoint(900, 400) << QRect() << QRect(0, 0, 640, 480) << true;
        QTest::newRow("drag across the seam")
            << QPoint(700, 50) << QPoint(900, 150) << QRect(700, 50, 100, 100) << QRect(0, 50, 100, 100) << false;
    }
    void shadesFollowTheSelection() {
        QFETCH(QPoint, press);
        QFETCH(QPoint, pointer);
        QFETCH(QRect, leftHighlight);
        QFETCH(QRect, rightHighlight);
        QFETCH(bool, hover);
        AreaSelection selection(kBounds, kMonitors, {{1, QRect(100, 100, 300, 200)}});
        if (press.x() >= 0) selection.press(press);
        selection.move(pointer);
        const QImage desktop = patternImage(kBounds.size());
        const QList<QRect> highlights{leftHighlight, rightHighlight};
        for (int i = 0; i < kMonitors.size(); ++i) {
            AreaSelectionOverlay overlay(kMonitors[i]);
            overlay.present(desktop, kBounds, &selection);
            const QList<FrameShade> shades = overlay.shades();
            QRegion dimmed;
            QList<FrameShade> others;
            for (const FrameShade &shade : shades) {
                if (shade.colour == AreaSelectionOverlay::dimColor()) {
                    QVERIFY(!dimmed.intersects(shade.area));
                    dimmed += shade.area;
                } else {
                    others.append(shade);
                }
            }
            const QRect window(QPoint(), kMonitors[i].geometry.size());
            const QRect highlight = highlights[i];
            QCOMPARE(dimmed, QRegion(window) - QRegion(highlight));
            if (hover && !highlight.isEmpty()) {
                QCOMPARE(others, (QList<FrameShade>{{highlight, AreaSelectionOverlay::hoverDimColor()}}));
            } else {
                QVERIFY(others.isEmpty());
            }
        }
    }

    // The first paint copies the dimmed picture made on a worker: until it
    // is ready the window paints nothing; past the wait it paints the frozen
    // picture as it is (a copy, no blending here), and repaints dimmed once
    // the picture comes.
    // While the display server shows the frozen picture shaded, the paint
    // waits longer for it.
    void theFirstPaintWaitsForTheDimmedPicture_data() {
        QTest::addColumn<bool>("waitPasses");
        QTest::addColumn<bool>("frozenShown");
        QTest::newRow("ready within the wait") << false << false;
        QTest::newRow("late") << true << false;
        QTest::newRow("late, the frozen picture on screen") << false << true;
    }
    void theFirstPaintWaitsForTheDimmedPicture() {
        QFETCH(bool, waitPasses);
        QFETCH(bool, frozenShown);
        // Every worker held: the dimmed picture waits in the queue.
        struct PoolHold {
            QThreadPool *pool = WorkerPool::instance();
            QSemaphore held;
            const int threads = pool->maxThreadCount();
            bool released = false;
            PoolHold() {
                for (int i = 0; i < threads; ++i) pool->start([this] { held.acquire(); });
            }
            void release() {
                if (!std::exchange(released, true)) held.release(threads);
            }
            ~PoolHold() {
                release();
                pool->waitForDone();
            }
        } hold;
        // The pointer over a window: the probe lies in the dimmed part.
        AreaSelection selection(kBounds, kMonitors, {{7, QRect(400, 300, 120, 90)}});
        selection.move(QPoint(450, 320));
        const QImage desktop = patternImage(kBounds.size());
        AreaSelectionOverlay overlay(kMonitors[0]);
        overlay.setGeometry(kMonitors[0].geometry);
        overlay.setDimmedPictureWait(waitPasses || frozenShown ? 0 : 600'000);
        overlay.present(desktop, kBounds, &selection);
        if (frozenShown) overlay.frozenPictureShown();
        overlay.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overlay));
        const QPoint probe(100, 100);
        const auto shown = [&] { return overlay.grab().toImage().pixel(probe); };
        if (waitPasses) {
            QTRY_VERIFY(overlay.hasPainted());
            QCOMPARE(shown(), desktop.pixel(probe));
        } else {
            // The exposure has been handled (a turn of the event loop later).
            QTest::qWait(0);
            QVERIFY(!overlay.hasPainted());
        }
        hold.release();
        QTRY_VERIFY(overlay.hasPainted());
        QTRY_VERIFY(shown() != desktop.pixel(probe));
        QImage dimmed(1, 1, QImage::Format_RGB32);
        dimmed.setPixel(0, 0, desktop.pixel(probe));
        QPainter(&dimmed).fillRect(dimmed.rect(), AreaSelectionOverlay::dimColor());
        QCOMPARE(shown(), dimmed.pixel(0, 0));
    }

    // One selection at a time; a screen that cannot be grabbed answers none.
    // One selection at a time, and failures answered with nothing, both
    // where grabs answer at once (X11) and where each asks the desktop (a
    // portal: the grab waits on a thread of its own, so the selection and
    // the full snip come on a later turn).
    void oneSelectionAtATimeAndFailures_data() {
        QTest::addColumn<bool>("silent");
        QTest::newRow("grabs answer at once") << true;
        QTest::newRow("grabs ask the desktop") << false;
    }
    void oneSelectionAtATimeAndFailures() {
        QFETCH(bool, silent);
        LogCapture log;
        FakeGrabber grabber;
        grabber.silent = silent;
        FakeWindows windows;
        ScreenshotManager screenshots(grabber, windows);
        QSignalSpy grabFailed(&screenshots, &ScreenshotManager::grabFailed);
        QList<bool> answers;
        screenshots.capturePartial([&](std::optional<QImage> image) { answers.append(image.has_value()); });
        screenshots.capturePartial([&](std::optional<QImage> image) { answers.append(image.has_value()); });
        QTRY_COMPARE(answers, QList<bool>{false});  // the second request
        QTRY_VERIFY(screenshots.isSelecting());
        screenshots.currentSelection()->cancel();
        QTRY_COMPARE(answers, (QList<bool>{false, false}));

        grabber.fail = true;
        screenshots.capturePartial([&](std::optional<QImage> image) { answers.append(image.has_value()); });
        QVERIFY(!screenshots.isSelecting());
        QTRY_COMPARE(answers.size(), 3);
        QVERIFY(!answers.last());
        QVERIFY(!screenshots.isSelecting());
        QVERIFY(log.contains(QStringLiteral("area selection grab failed — ScreenGrabber:")));
        std::optional<std::optional<QImage>> full;
        screenshots.captureFullDisplay([&](std::optional<QImage> image, const QByteArray &) { full = image; });
        QVERIFY(!full);  // always on a later turn
        QTRY_VERIFY(full);
        QVERIFY(!*full);
        // The user hears of both failures; a desktop that refused a grab has
        // said so itself (the portal grabber's refusal notice).
        QCOMPARE(grabFailed.size(), silent ? 2 : 0);

        grabber.fail = false;
        full.reset();
        screenshots.captureFullDisplay([&](std::optional<QImage> image, const QByteArray &) { full = image; });
        QTRY_VERIFY(full);
        QVERIFY(*full);
        QCOMPARE(**full, grabber.desktop);
    }

    // A selection that never gets the keyboard and pointer (another program
    // holds them; the offscreen test platform never grants them) does not
    // stay in the way: it ends with nothing at the bound, and says why.
    void aSelectionWithoutInputEndsAndSaysWhy() {
        LogCapture log;
        FakeGrabber grabber;
        grabber.silent = true;
        FakeWindows windows;
        ScreenshotManager screenshots(grabber, windows);
        QSignalSpy refused(&screenshots, &ScreenshotManager::selectionInputRefused);
        QList<bool> answers;
        screenshots.capturePartial([&](std::optional<QImage> image) { answers.append(image.has_value()); });
        QTRY_VERIFY(screenshots.isSelecting());
        QTRY_VERIFY(log.contains(QStringLiteral("area selection input — refused, asking again")));
        QTRY_COMPARE_WITH_TIMEOUT(answers, QList<bool>{false}, AreaSelectionSession::kInputGiveUpMs * 10);
        QCOMPARE(refused.size(), 1);
        QVERIFY(!screenshots.isSelecting());
    }

    // Where the display server copies the desktop into the stream (X11), the
    // copy is awaited on the grab thread: this thread goes on meanwhile, and
    // a request that comes waits for it however long the server takes, then
    // is served.
    void aServerGrabDoesNotHoldThisThread() {
        FakeGrabber grabber;
        grabber.silent = true;
        QSemaphore server;
        grabber.gate = &server;
        FakeWindows windows;
        ScreenshotManager screenshots(grabber, windows);
        QSignalSpy turnedAway(&screenshots, &ScreenshotManager::requestTurnedAway);
        QList<bool> answers;
        std::optional<std::optional<QImage>> full;
        screenshots.capturePartial([&](std::optional<QImage> image) { answers.append(image.has_value()); });
        screenshots.captureFullDisplay([&](std::optional<QImage> image, const QByteArray &) { full = image; });
        QCOMPARE(screenshots.captureFullDisplay(), std::optional<QImage>());  // the stream is the grab's

        int beats = 0;
        QTimer beat;
        connect(&beat, &QTimer::timeout, [&] { ++beats; });
        beat.start(10);
        QTRY_VERIFY(beats >= 5);
        QTest::qWait(ScreenshotManager::kWaitForGrabMs + 300);
        QVERIFY(!screenshots.isSelecting() && !full);
        QCOMPARE(turnedAway.size(), 0);

        server.release(2);  // the selection's grab, then the full snip's
        QTRY_VERIFY(screenshots.isSelecting());
        QTRY_VERIFY(full && *full);
        QCOMPARE(full->value().size(), QSize(800, 600));
        screenshots.currentSelection()->cancel();
        QTRY_COMPARE(answers, QList<bool>{false});
        QCOMPARE(grabber.grabs, 2);
        QCOMPARE(turnedAway.size(), 0);
    }

    // Where a grab asks the desktop, a request that comes while one is under
    // way waits for its answer: an area request then finds that selection
    // on screen, one after a full snip gets a selection of its own; one whose
    // grab before it does not answer ends at the bound, and the user is told.
    void requestsWaitForTheGrabUnderWay() {
        LogCapture log;
        FakeGrabber grabber;
        QSemaphore desktop;
        grabber.gate = &desktop;
        FakeWindows windows;
        ScreenshotManager screenshots(grabber, windows);
        QSignalSpy turnedAway(&screenshots, &ScreenshotManager::requestTurnedAway);
        QList<bool> answers;
        const auto answer = [&](std::optional<QImage> image) { answers.append(image.has_value()); };
        std::optional<std::optional<QImage>> full;
        const auto fullAnswer = [&](std::optional<QImage> image, const QByteArray &) { full = image; };

        screenshots.capturePartial(answer);
        screenshots.capturePartial(answer);
        QVERIFY(log.contains(QStringLiteral("area selection — waits for the grab under way")));
        desktop.release();
        QTRY_VERIFY(screenshots.isSelecting());
        QTRY_COMPARE(answers, QList<bool>{false});
        QVERIFY(log.contains(QStringLiteral("area selection — already on screen, brought to the front")));
        screenshots.currentSelection()->cancel();
        QTRY_COMPARE(answers, (QList<bool>{false, false}));

        screenshots.captureFullDisplay(fullAnswer);
        screenshots.capturePartial(answer);
        desktop.release(2);  // the full snip's grab, then the selection's
        QTRY_VERIFY(full && *full);
        QTRY_VERIFY(screenshots.isSelecting());
        QCOMPARE(answers.size(), 2);
        screenshots.currentSelection()->cancel();
        QTRY_COMPARE(answers.size(), 3);
        QCOMPARE(turnedAway.size(), 0);

        full.reset();
        screenshots.captureFullDisplay(fullAnswer);
        screenshots.captureFullDisplay(
            [&](std::optional<QImage> image, const QByteArray &) { answers.append(image.has_value()); });
        screenshots.capturePartial(answer);
        QTRY_COMPARE_WITH_TIMEOUT(turnedAway.size(), 2, ScreenshotManager::kWaitForGrabMs * 10);
        QCOMPARE(answers, (QList<bool>{false, false, false, false, false}));
        QVERIFY(log.contains(QStringLiteral("capture request ended — the grab before it has not answered")));
        QVERIFY(!full);  // that grab still waits for the desktop
        desktop.release();
        QTRY_VERIFY(full && *full);
        QVERIFY(!screenshots.isSelecting());
        QCOMPARE(turnedAway.size(), 2);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestAreaSelection)
#include "tst_area_selection.moc"
