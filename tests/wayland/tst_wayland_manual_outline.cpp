#include "GnomeCastSession.h"
#include "app/PlatformLoader.h"
#include "scroll/CaptureContext.h"
#include "scroll/ManualPanelPlacement.h"
#include "scroll/RegionOutlineWindow.h"
#include "scroll/ScreenScrollFrameGrabber.h"
#include "scroll/ScrollCaptureControlPanel.h"
#include "support/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QElapsedTimer>
#include <QTest>

namespace {

constexpr quint32 kBackdrop = 0x22aa44;

// The largest difference of any channel from `rgb` over the image.
int largestDeviation(const QImage &image, quint32 rgb) {
    const QImage plain = image.convertToFormat(QImage::Format_RGB32);
    int largest = 0;
    for (int y = 0; y < plain.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(plain.constScanLine(y));
        for (int x = 0; x < plain.width(); ++x) {
            largest = std::max({largest, std::abs(qRed(line[x]) - qRed(rgb)), std::abs(qGreen(line[x]) - qGreen(rgb)),
                                std::abs(qBlue(line[x]) - qBlue(rgb))});
        }
    }
    return largest;
}

void keepPicture(const QImage &image, const QString &name) {
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    image.save(QStringLiteral(QUIBRA_SCREENS_DIR "/wayland-manual-%1.png").arg(name));
}

}  // namespace

// The manual Scroll Snip's outline and control panel on mutter, which draws
// shadows around X clients' windows: frames of the area, taken through the
// portal's screen cast, hold the page alone, none of our windows' pixels
// (their shadows included), while the outline is on screen around it.
class TestWaylandManualOutline : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QUIBRA_REQUIRE_GNOME_CAST_GRANT(); }

    void framesHoldNoneOfOurWindows() {
        // The page: a managed window of one colour, which our windows stay
        // above as they do above a browser.
        QWidget page(nullptr, Qt::FramelessWindowHint);
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(kBackdrop));
        page.setPalette(palette);
        page.setGeometry(40, 40, 1000, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_COMPARE(page.geometry().topLeft(), QPoint(40, 40));
        const QRect area(200, 150, 400, 250);
        RegionOutlineWindow outline(area);
        outline.show();
        ScrollCaptureControlPanel panel;
        const ManualPanelPlacement::Placement placement = ManualPanelPlacement::place(
            QRectF(area), QSizeF(ScrollCaptureControlPanel::kWidth, ScrollCaptureControlPanel::kHeight),
            {{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)}}, RegionOutlineWindow::kRingWidth + 1);
        QVERIFY(!placement.shortened);
        panel.position(placement.panelTopLeft);
        panel.setKeepOut(RegionOutlineWindow::ringRect(area));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&outline));
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        ScreenScrollFrameGrabber frames(PlatformLoader(QStringLiteral("screen=portal")).scrollFrameGrabbers());
        CaptureContext context;
        context.displayBounds = QRectF(0, 0, 1920, 1080);
        context.scale = 1.0;
        // Once the compositor shows the outline around the area and the
        // panel below it (so the frames are taken with both on screen)…
        const QRect around = area.united(panel.geometry()).adjusted(-40, -40, 40, 40);
        const QPoint ring = area.topLeft() - QPoint(1, 1) - around.topLeft();
        const QPoint inPanel = panel.geometry().center() - around.topLeft();
        // …and has settled (mutter's map animations and shadows done: the
        // area's frame comes from the same cast, cut from its newest frame)…
        QImage wide, before;
        const bool shown = QTest::qWaitFor(
            [&] {
                before = wide;
                wide = frames.captureImageFast(context, QRectF(around));
                return !wide.isNull() && wide == before &&
                       wide.pixel(ring) == RegionOutlineWindow::strokeColor().rgb() &&
                       wide.pixel(inPanel) != (0xff000000u | kBackdrop);
            },
            20000);
        keepPicture(wide, QStringLiteral("around"));
        QVERIFY2(shown, "the cast never showed the outline and the panel around the area");
        // Two equal grabs may be one frame read twice: the cast sends frames
        // only as the screen changes, so it has settled once a whole second
        // passes with no newer frame (a busy machine stretches animations).
        QElapsedTimer quiet;
        quiet.start();
        for (std::optional<quint64> mark = frames.frameMark(); mark && quiet.elapsed() < 20000;
             mark = frames.frameMark()) {
            if (!frames.waitForFrameAfter(*mark, std::chrono::milliseconds(1000))) break;
        }
        // …the area's frames show the page's colour only.
        const QImage frame = frames.captureImageFast(context, QRectF(area));
        QCOMPARE(frame.size(), area.size());
        keepPicture(frame, QStringLiteral("area"));
        QCOMPARE(largestDeviation(frame, kBackdrop), 0);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestWaylandManualOutline)
#include "tst_wayland_manual_outline.moc"
